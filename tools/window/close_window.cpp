// Closes the windows of a process as a window manager's close button does: each window
// whose _NET_WM_PID names the process and that takes WM_DELETE_WINDOW gets that message.
// For the window's smoke test, on a virtual X server without a window manager.
//   qor-close-window PID
// Exit code 0 when a window was asked to close, 1 when the process has no such window
// (yet), 2 on a bad command line or without a display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Atoms {
  Atom pid, protocols, delete_window;
};

bool OwnedBy(Display* d, Window w, const Atoms& atoms, unsigned long pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(d, w, atoms.pid, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data) == Success &&
                     type == XA_CARDINAL && format == 32 && count == 1;
  // Format 32 comes as longs, whatever their size.
  const bool owned = found && *reinterpret_cast<unsigned long*>(data) == pid;
  if (data) XFree(data);
  return owned;
}

bool TakesDelete(Display* d, Window w, const Atoms& atoms) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(d, w, &protocols, &count)) return false;
  bool takes = false;
  for (int i = 0; i < count; ++i) takes = takes || protocols[i] == atoms.delete_window;
  XFree(protocols);
  return takes;
}

void SendDelete(Display* d, Window w, const Atoms& atoms) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = atoms.protocols;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(atoms.delete_window);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &e);
}

// The windows below `w` (a window manager would have put frames between), depth first.
int CloseBelow(Display* d, Window w, const Atoms& atoms, unsigned long pid) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  int closed = 0;
  for (unsigned int i = 0; i < count; ++i) {
    if (OwnedBy(d, children[i], atoms, pid) && TakesDelete(d, children[i], atoms)) {
      SendDelete(d, children[i], atoms);
      ++closed;
    }
    closed += CloseBelow(d, children[i], atoms, pid);
  }
  if (children) XFree(children);
  return closed;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long pid = argc == 2 ? std::strtoul(argv[1], &end, 10) : 0;
  if (pid == 0 || *end != '\0') {
    std::fprintf(stderr, "usage: qor-close-window PID\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "qor-close-window: cannot open the display\n");
    return 2;
  }
  const Atoms atoms{XInternAtom(d, "_NET_WM_PID", False), XInternAtom(d, "WM_PROTOCOLS", False),
                    XInternAtom(d, "WM_DELETE_WINDOW", False)};
  const int closed = CloseBelow(d, DefaultRootWindow(d), atoms, pid);
  XCloseDisplay(d);  // sends what is queued
  return closed > 0 ? 0 : 1;
}
