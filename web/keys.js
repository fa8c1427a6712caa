// The visitor's keys: the keyboard's, and on-screen keys for a touch screen. Both reach
// the machine through `send(code, key, down, repeat)` with the browser's names of a key
// (KeyboardEvent.code and .key); the machine turns them into PC scan codes.

// Keys the browser keeps when Ctrl, Alt or Meta is held: its own shortcuts.
const kShortcut = /^(Key[A-Z]|Digit[0-9]|Tab|F[0-9]+)$/;

// The keyboard. `pageKey(e)` takes the page's own keys first (true: taken); `send` returns
// whether the machine has the key, which the page then keeps from the browser.
export function watchKeyboard({ pageKey, send, release }) {
  const onKey = (e, down) => {
    if (pageKey(e, down)) {
      e.preventDefault();
      return;
    }
    if ((e.ctrlKey || e.altKey || e.metaKey) && kShortcut.test(e.code)) return;
    if (e.code === 'F5') return;
    if (send(e.code, e.key, down, e.repeat)) e.preventDefault();
  };
  addEventListener('keydown', (e) => onKey(e, true));
  addEventListener('keyup', (e) => onKey(e, false));
  addEventListener('blur', release);
}

// The on-screen keys: every key the intro reads. `name` is the key's name in a key
// script, and the button's accessible name.
export const kTouchKeys = [
  { name: 'Up', code: 'ArrowUp', label: '\u25B2', side: 'left' },
  { name: 'Left', code: 'ArrowLeft', label: '\u25C0', side: 'left' },
  { name: 'Right', code: 'ArrowRight', label: '\u25B6', side: 'left' },
  { name: 'Down', code: 'ArrowDown', label: '\u25BC', side: 'left' },
  { name: 'Enter', code: 'Enter', label: 'Enter', side: 'right' },
  { name: 'Space', code: 'Space', key: ' ', label: 'Space', side: 'right' },
  { name: 'Esc', code: 'Escape', key: 'Escape', label: 'Esc', side: 'right' },
  { name: 'F1', code: 'F1', label: 'F1', side: 'right' },
  { name: 'Delete', code: 'Delete', label: 'Del', side: 'right' },
];

// A held key repeats as the PC keyboard's typematic repeat does by default.
const kRepeatDelay = 500, kRepeatEvery = 92;

// Builds the on-screen keys into `pads` ({ left, right } elements). Each is a button: a
// press sends the key's make codes, letting go its break codes, holding it repeats.
// `before()` is asked first; true keeps the press from the machine (the start overlay).
export function buildTouchPad(pads, { send, before }) {
  for (const k of kTouchKeys) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `key key-${k.name.toLowerCase()}`;
    button.textContent = k.label;
    button.setAttribute('aria-label', k.name);
    pads[k.side].append(button);
    let held = null;  // the pointer that holds it, and the repeat's timer
    const key = k.key ?? k.code;
    const up = () => {
      if (!held) return;
      clearTimeout(held.timer);
      held = null;
      button.classList.remove('down');
      send(k.code, key, false, false);
    };
    const down = () => {
      if (before()) return false;
      send(k.code, key, true, false);
      button.classList.add('down');
      const repeat = () => {
        send(k.code, key, true, true);
        held.timer = setTimeout(repeat, kRepeatEvery);
      };
      held = { timer: setTimeout(repeat, kRepeatDelay) };
      return true;
    };
    button.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      if (held) return;
      if (down()) button.setPointerCapture(e.pointerId);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(type, up);
    // Pressed by the keyboard or an assistive tool: a tap.
    button.addEventListener('click', (e) => {
      if (e.detail !== 0 || held) return;
      if (down()) up();
    });
    button.addEventListener('contextmenu', (e) => e.preventDefault());
  }
}
