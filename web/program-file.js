// The program file !QOR.EXE on its way into the machine's folder. A first visit need not
// wait for all of it: the machine may start once the file's head is there, the file
// standing in the folder at its whole size (as the build says it is) and its bytes filled
// in as they arrive. What the machine reads cannot differ unseen from the whole file: a
// read that reaches a part not yet there is noted (`touched`), and the page then runs the
// machine again, once the file is whole, on a fresh machine. The visitor's keys wait until
// then, since what follows a key may read anything.
export class ArrivingFile {
  // Puts a file of `size` bytes at `path` of the module's file system `fs`.
  constructor(fs, path, size) {
    fs.writeFile(path, new Uint8Array(size));
    this.node = fs.lookupPath(path).node;
    this.size = size;
    this.loaded = 0;
    this.chunks = [];
    this.whole = false;
    this.touched = false;
    const ops = this.node.stream_ops;
    this.node.stream_ops = {
      ...ops,
      read: (stream, buffer, offset, length, position) => {
        if (!this.whole && position < this.size && position + length > this.loaded) this.touched = true;
        return ops.read(stream, buffer, offset, length, position);
      },
    };
  }

  add(chunk) {
    if (this.loaded + chunk.length <= this.size) this.node.contents.set(chunk, this.loaded);
    this.chunks.push(chunk);
    this.loaded += chunk.length;
  }

  // All has come, or the rest will not (`failed`). A file that is not what the machine saw
  // (cut short, or longer than said) is written as it came and counts as touched: a fresh
  // run must see it.
  finish(fs, path, failed) {
    this.whole = true;
    if (!failed && this.loaded === this.size) return;
    this.touched = true;
    const bytes = new Uint8Array(this.loaded);
    let at = 0;
    for (const chunk of this.chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    fs.writeFile(path, bytes);
  }
}
