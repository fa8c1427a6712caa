// The machine's display on the page. The picture is held at the machine's own size (640 ×
// 400 in the 256-colour modes, 720 × 400 in text mode) and shown on the canvas at 4:3, in
// the display's own pixels, in one of three ways:
//   sharp   the picture scaled up by whole factors per axis to at least the canvas's
//           size (every pixel a block), then smoothly down to the canvas: each source
//           pixel stays a block with at most one soft column and line at its edges
//   whole   whole factors per axis only, the largest that fit, at the shape nearest 4:3:
//           every source column and line the same number of device pixels
//   smooth  one smooth stretch of the picture to the canvas
// A saved frame is the sharp picture at 1440 × 1080, or the machine's own.

export const kModes = ['sharp', 'whole', 'smooth'];
export const kModeNames = { sharp: 'sharp', whole: 'whole multiples', smooth: 'smooth' };
export const kSavedSize = { width: 1440, height: 1080 };

// The largest 4:3 size (device pixels) inside a box.
export function fourThree(boxWidth, boxHeight) {
  const height = Math.max(1, Math.min(Math.floor(boxHeight), Math.floor((boxWidth * 3) / 4)));
  return { width: Math.max(1, Math.round((height * 4) / 3)), height };
}

// Whole factors per axis for a picture of `source` size inside a box: the most lines that
// fit, and the column factor that comes nearest 4:3 with them; null when not even one
// of each fits.
export function wholeSize(source, boxWidth, boxHeight) {
  const fy = Math.floor(boxHeight / source.height);
  let best = null;
  for (let fx = 1; fx * source.width <= boxWidth && fy >= 1; ++fx) {
    const off = Math.abs(Math.log((fx * source.width) / (fy * source.height) / (4 / 3)));
    if (!best || off < best.off) best = { fx, off };
  }
  return best && { width: best.fx * source.width, height: fy * source.height };
}

// Draws `source` (a canvas) onto `context`'s whole canvas, sharp; `scratch` is a canvas
// for the picture scaled up.
export function drawSharp(context, source, scratch) {
  const { width, height } = context.canvas;
  const fx = Math.max(1, Math.ceil(width / source.width));
  const fy = Math.max(1, Math.ceil(height / source.height));
  let from = source;
  if (fx > 1 || fy > 1) {
    if (scratch.width !== source.width * fx) scratch.width = source.width * fx;
    if (scratch.height !== source.height * fy) scratch.height = source.height * fy;
    const up = scratch.getContext('2d');
    up.imageSmoothingEnabled = false;
    up.drawImage(source, 0, 0, scratch.width, scratch.height);
    from = scratch;
  }
  // Bilinear, without the mipmaps of the higher qualities: a shrink by less than two
  // blends at most the one output pixel that straddles a block's edge.
  context.imageSmoothingEnabled = from.width !== width || from.height !== height;
  context.imageSmoothingQuality = 'low';
  context.drawImage(from, 0, 0, width, height);
}

export class Screen {
  // `canvas`: the visible canvas; `box`: the element whose size it may take.
  constructor(canvas, box, mode) {
    this.canvas = canvas;
    this.box = box;
    this.context = canvas.getContext('2d', { alpha: false });
    this.picture = document.createElement('canvas');  // the machine's pixels, 1:1
    this.picture.width = 720;
    this.picture.height = 400;
    this.pictureContext = this.picture.getContext('2d', { alpha: false });
    this.scratch = document.createElement('canvas');
    this.mode = kModes.includes(mode) ? mode : 'sharp';
    this.number = -1;  // the display frame held
  }

  // Rows [first, end) of an RGBA picture (bytes in `memory` from `at`) have changed.
  present(memory, at, width, height, first, end, number) {
    if (this.picture.width !== width || this.picture.height !== height) {
      this.picture.width = width;
      this.picture.height = height;
      [first, end] = [0, height];
      this.layout();
    }
    const pixels = new Uint8ClampedArray(memory, at, width * height * 4);
    this.pictureContext.putImageData(new ImageData(pixels, width, height), 0, 0, 0, first, width,
                                     end - first);
    this.number = number;
    this.draw();
  }

  setMode(mode) {
    this.mode = mode;
    this.layout();
  }

  // Sizes the canvas to its box, in device pixels.
  layout() {
    const ratio = devicePixelRatio || 1;
    const boxWidth = this.box.clientWidth * ratio, boxHeight = this.box.clientHeight * ratio;
    const size = (this.mode === 'whole' && wholeSize(this.picture, boxWidth, boxHeight)) ||
                 fourThree(boxWidth, boxHeight);
    if (this.canvas.width !== size.width || this.canvas.height !== size.height) {
      this.canvas.width = size.width;
      this.canvas.height = size.height;
    }
    this.canvas.style.width = `${size.width / ratio}px`;
    this.canvas.style.height = `${size.height / ratio}px`;
    this.draw();
  }

  draw() {
    const c = this.context;
    if (this.mode === 'smooth') {
      c.imageSmoothingEnabled = true;
      c.imageSmoothingQuality = 'high';
      c.drawImage(this.picture, 0, 0, this.canvas.width, this.canvas.height);
    } else if (this.mode === 'whole' && this.canvas.width % this.picture.width === 0 &&
               this.canvas.height % this.picture.height === 0) {
      c.imageSmoothingEnabled = false;
      c.drawImage(this.picture, 0, 0, this.canvas.width, this.canvas.height);
    } else {
      drawSharp(c, this.picture, this.scratch);
    }
  }

  // The frame as a PNG file: sharp at 1440 × 1080, or (`machine`) at the machine's size.
  save(machine) {
    let canvas = this.picture;
    if (!machine) {
      canvas = document.createElement('canvas');
      canvas.width = kSavedSize.width;
      canvas.height = kSavedSize.height;
      drawSharp(canvas.getContext('2d', { alpha: false }), this.picture, document.createElement('canvas'));
    }
    return new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
  }
}
