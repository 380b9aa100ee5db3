// Draws the chart of mcafunc1 or mcafunc6 with the velmar package, as
// `velmar chart` draws it, and shows the levels of the chart point under
// the pointer. The package is served beside this page as velmar/, so the
// module imports it by URL, without a bundler.
//
// index.html?size=N draws an N x N canvas (default 511, one pixel per
// chart point); index.html?export=mcafunc6 starts with the other export.
import { load } from "./velmar/velmar.mjs";

const RANGE = 255;  // chart points -255..255 in both coordinates
const MAX_SIZE = 2048;

const canvas = document.getElementById("chart");
const choice = document.getElementById("export");
const point = document.getElementById("point");
const status = document.getElementById("status");

const parameters = new URLSearchParams(location.search);
const requested = Number(parameters.get("size") ?? 2 * RANGE + 1);
const size = Number.isInteger(requested) && requested >= 1 && requested <= MAX_SIZE
  ? requested : 2 * RANGE + 1;
canvas.width = size;
canvas.height = size;
if (parameters.get("export") === "mcafunc6") choice.value = "mcafunc6";

// The chart point shown by pixel `index` along an axis: the one nearest to
// the pixel's centre (never a tie). The product stays far below 2^53, so
// the division is of exact integers.
const chartPoint = (index) => Math.floor(((2 * index + 1) * (2 * RANGE + 1)) / (2 * size)) - RANGE;

// Columns show x; rows, from the top, show y downward from RANGE.
const pointAt = (column, row) => [chartPoint(column), -chartPoint(row)];

function draw(velmar) {
  const chart = velmar[choice.value];
  // A level as a display byte: mcafunc2's value clamped to 0..255.
  const byte = (level) => Math.min(255, Math.max(0, velmar.mcafunc2(level)));
  const image = new ImageData(size, size);
  const xs = Array.from({ length: size }, (_, column) => chartPoint(column));
  let at = 0;
  for (let row = 0; row < size; ++row) {
    const y = -chartPoint(row);
    for (const x of xs) {
      const [red, green, blue] = chart(x, y);
      image.data[at] = byte(red);
      image.data[at + 1] = byte(green);
      image.data[at + 2] = byte(blue);
      image.data[at + 3] = 255;
      at += 4;
    }
  }
  canvas.getContext("2d").putImageData(image, 0, 0);
}

function showPoint(velmar, event) {
  const box = canvas.getBoundingClientRect();
  const pixel = (offset, extent) =>
    Math.min(size - 1, Math.max(0, Math.floor((offset * size) / extent)));
  const [x, y] = pointAt(pixel(event.clientX - box.left, box.width),
                         pixel(event.clientY - box.top, box.height));
  const levels = velmar[choice.value](x, y);
  point.textContent = `${choice.value}(${x}, ${y}) = ${levels.join(", ")}`;
}

// A policy that forbids compiling WebAssembly reports it here before the
// compilation fails.
let refused;
document.addEventListener("securitypolicyviolation", (event) => {
  refused = event;
});

try {
  const velmar = await load();
  draw(velmar);
  choice.addEventListener("change", () => draw(velmar));
  canvas.addEventListener("pointermove", (event) => showPoint(velmar, event));
  status.textContent = `Drawn with velmar.wasm: ${size} x ${size} pixels for chart points ` +
                       `-${RANGE}..${RANGE}.`;
  document.body.dataset.state = "ready";
} catch (error) {
  let text = `velmar.wasm could not be loaded: ${error.message}`;
  if (refused !== undefined || /Content Security Policy/i.test(error.message)) {
    text += " The page's Content-Security-Policy must allow 'wasm-unsafe-eval' in script-src.";
  }
  status.textContent = text;
  document.body.dataset.state = "failed";
}
