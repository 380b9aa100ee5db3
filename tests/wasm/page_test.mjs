// The example page in headless Chromium, served from 127.0.0.1 under a
// strict Content-Security-Policy: its canvas must have the pixels of the
// native `velmar chart` for both exports, the levels it shows under the
// pointer must be the native tool's, and a policy without
// 'wasm-unsafe-eval' must make it say why it cannot load the module.
// Chromium is driven through the DevTools protocol on a pipe.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { after, before, test } from "node:test";
import { inflateSync } from "node:zlib";

import { bitsOf } from "./common.mjs";

const site = process.env.VELMAR_WEB_EXAMPLE;
const chromium = process.env.VELMAR_CHROMIUM;
const tool = process.env.VELMAR_NATIVE_TOOL;
assert.ok(site && chromium && tool,
          "VELMAR_WEB_EXAMPLE, VELMAR_CHROMIUM and VELMAR_NATIVE_TOOL must be set");

const STRICT = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'";
const NO_WASM = "default-src 'self'; script-src 'self'";
const TYPES = { ".html": "text/html", ".mjs": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm", ".json": "application/json" };

// The site under /strict/ with the strict policy, and under /no-wasm/ with
// one that forbids compiling WebAssembly.
const server = createServer((request, response) => {
  const [, area, rest] = request.url.split("?")[0].match(/^\/(strict|no-wasm)(\/.*)$/) ?? [];
  const file = rest && join(site, normalize(rest));
  if (!file || !file.startsWith(site) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
    "Content-Security-Policy": area === "strict" ? STRICT : NO_WASM,
  }).end(readFileSync(file));
});

// Chromium with the DevTools protocol on file descriptors 3 (commands) and
// 4 (replies and events), messages ending in a NUL byte.
let browser, profile, base;
let nextId = 1;
const pending = new Map();
let session;

function send(method, params = {}, sessionId = session) {
  const id = nextId++;
  browser.stdio[3].write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject, method }));
}

before(async () => {
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  profile = mkdtempSync(join(tmpdir(), "velmar-chromium-"));
  browser = spawn(chromium, [
    "--headless", "--no-sandbox", "--remote-debugging-pipe", `--user-data-dir=${profile}`,
    "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--disable-gpu",
    "--window-size=800,900", "--force-device-scale-factor=1", "about:blank",
  ], { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
  let stderr = "";
  browser.stdio[2].on("data", (chunk) => { stderr += chunk; });
  browser.on("exit", (code) => {
    for (const { reject, method } of pending.values()) {
      reject(new Error(`Chromium exited (${code}) before answering ${method}:\n${stderr}`));
    }
  });
  let buffered = "";
  browser.stdio[4].on("data", (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf("\0")) >= 0) {
      const message = JSON.parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      const waiting = pending.get(message.id);
      if (waiting === undefined) continue;
      pending.delete(message.id);
      if (message.error) {
        waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      } else {
        waiting.resolve(message.result);
      }
    }
  });
  const { targetId } = await send("Target.createTarget", { url: "about:blank" }, undefined);
  ({ sessionId: session } = await send("Target.attachToTarget", { targetId, flatten: true },
                                       undefined));
});

after(async () => {
  if (browser?.exitCode === null) {
    await send("Browser.close", {}, undefined).catch(() => {});
    if (browser.exitCode === null) await new Promise((resolve) => browser.once("exit", resolve));
  }
  server.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

async function evaluate(expression) {
  const { result, exceptionDetails } =
    await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
  assert.equal(exceptionDetails, undefined, `${expression}: ${JSON.stringify(exceptionDetails)}`);
  return result.value;
}

// Opens a page and waits (10 s at most) until it has drawn or failed; the
// state read is that of the document at the new address, not the last one.
async function open(path) {
  const url = `${base}${path}`;
  await send("Page.navigate", { url });
  const expression = `location.href === ${JSON.stringify(url)} ? document.body?.dataset.state : ""`;
  for (let waited = 0; waited < 10000; waited += 50) {
    const state = await evaluate(expression);
    if (state) return state;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${path} neither drew nor failed: ${await evaluate("document.body?.innerText")}`);
}

// The RGB pixels of an 8-bit RGB PNG, as `velmar chart` writes them.
function decodePng(png) {
  assert.equal(png.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n");
  let width, height;
  const compressed = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.deepEqual([...data.subarray(8, 13)], [8, 2, 0, 0, 0], "8-bit RGB, not interlaced");
    } else if (type === "IDAT") {
      compressed.push(data);
    }
    at += 12 + length;
  }
  const filtered = inflateSync(Buffer.concat(compressed));
  const stride = 3 * width;
  const pixels = Buffer.alloc(stride * height);
  for (let row = 0; row < height; ++row) {
    const filter = filtered[row * (stride + 1)];
    const line = filtered.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= 3 ? pixels[row * stride + i - 3] : 0;
      const up = row > 0 ? pixels[(row - 1) * stride + i] : 0;
      const corner = i >= 3 && row > 0 ? pixels[(row - 1) * stride + i - 3] : 0;
      const p = left + up - corner;
      const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
      const paeth = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      const predicted = [0, left, up, (left + up) >> 1, paeth][filter];
      assert.notEqual(predicted, undefined, `filter ${filter}`);
      pixels[row * stride + i] = (line[i] + predicted) & 0xff;
    }
  }
  return { width, height, pixels };
}

const SIZE = 64;

test("the canvas has the pixels of the native velmar chart, for both exports", async () => {
  for (const name of ["mcafunc1", "mcafunc6"]) {
    assert.equal(await open(`/strict/index.html?size=${SIZE}&export=${name}`), "ready", name);
    const rgba = Buffer.from(await evaluate(`(() => {
      const canvas = document.getElementById("chart");
      const bytes = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      let text = "";
      for (const byte of bytes) text += String.fromCharCode(byte);
      return btoa(text);
    })()`), "base64");
    const png = execFileSync(tool, ["chart", "--export", name, "--size", `${SIZE}`, "--quiet",
                                    "--out", "-"], { maxBuffer: 1 << 24 });
    const { width, height, pixels } = decodePng(png);
    assert.deepEqual([width, height, rgba.length], [SIZE, SIZE, 4 * SIZE * SIZE], name);
    for (let i = 0; i < SIZE * SIZE; ++i) {
      const page = [...rgba.subarray(4 * i, 4 * i + 4)];
      const native = [...pixels.subarray(3 * i, 3 * i + 3), 255];
      if (page.join() !== native.join()) {
        assert.fail(`${name}: pixel (${i % SIZE}, ${Math.floor(i / SIZE)}) is ${page}, ` +
                    `velmar chart's is ${native}`);
      }
    }
  }
});

test("the levels under the pointer are the native tool's for that chart point", async () => {
  assert.equal(await open(`/strict/index.html?size=${SIZE}&export=mcafunc6`), "ready");
  const box = await evaluate(`(() => {
    const { left, top, width, height } = document.getElementById("chart").getBoundingClientRect();
    return { left, top, width, height };
  })()`);
  // Pixel centres, and the chart points they show (x = column's, y = row's
  // from the top, negated; chart points -255..255 over 64 pixels).
  const cases = [[0, 0, -252, 252], [63, 63, 252, -252], [32, 31, 4, 4], [5, 40, -212, -68]];
  for (const [column, row, x, y] of cases) {
    await send("Input.dispatchMouseEvent", {
      type: "mouseMoved",
      x: box.left + ((column + 0.5) * box.width) / SIZE,
      y: box.top + ((row + 0.5) * box.height) / SIZE,
    });
    const shown = await evaluate('document.getElementById("point").textContent');
    const match = shown.match(/^mcafunc6\((-?\d+), (-?\d+)\) = (\S+), (\S+), (\S+)$/);
    assert.ok(match, `the page shows ${JSON.stringify(shown)}`);
    assert.deepEqual(match.slice(1, 3).map(Number), [x, y], `pixel (${column}, ${row})`);
    const native = execFileSync(tool, ["mcafunc6", "--", `${x}`, `${y}`], { encoding: "utf8" })
      .trim().split(" ");
    assert.deepEqual(match.slice(3).map((text) => bitsOf(Number(text))),
                     native.map((text) => bitsOf(Number(text))), `mcafunc6(${x}, ${y})`);
  }
});

test("without 'wasm-unsafe-eval' the page says that its policy must allow it", async () => {
  assert.equal(await open(`/no-wasm/index.html?size=${SIZE}`), "failed");
  const message = await evaluate('document.getElementById("status").textContent');
  assert.match(message, /must allow 'wasm-unsafe-eval' in script-src/);
});
