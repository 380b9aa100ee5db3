// velmar.wasm itself: it imports nothing and exports the six functions and
// its memory, nothing else; and the wrapper loads it every way it offers.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { join } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { packageDir, packageModule, wasmBytes } from "./common.mjs";

const exportNames = ["mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6"];

test("the module imports nothing", () => {
  assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(wasmBytes)), []);
});

test("the module exports the six functions and its memory, nothing else", async () => {
  const module = new WebAssembly.Module(wasmBytes);
  const exported = WebAssembly.Module.exports(module)
    .map(({ name, kind }) => `${name} ${kind}`)
    .sort();
  assert.deepEqual(exported, [...exportNames.map((name) => `${name} function`), "memory memory"].sort());
  const { exports } = await WebAssembly.instantiate(module, {});
  // Parameter counts: (x, y, levels), (unused, level), (setting).
  assert.deepEqual(exportNames.map((name) => exports[name].length), [3, 2, 1, 1, 1, 3]);
});

test("the wrapper loads the module beside it, from a URL, from bytes and compiled", async () => {
  const { load } = await packageModule("velmar.mjs");
  const sources = [
    undefined,
    pathToFileURL(join(packageDir, "velmar.wasm")),
    wasmBytes,
    new WebAssembly.Module(wasmBytes),
  ];
  for (const source of sources) {
    const velmar = await load(source);
    assert.deepEqual(velmar.mcafunc1(255, 0), [0.6, 0.6, 0.4]);
    assert.equal(velmar.mcafunc2(0.5), 128);
    assert.equal(velmar.mcafunc3(100), 2);
  }
});

test("the wrapper fetches the module over HTTP, as in a browser", async () => {
  const { load } = await packageModule("velmar.mjs");
  const server = createServer((request, response) => {
    if (request.url !== "/velmar.wasm") {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": "application/wasm" }).end(wasmBytes);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    const base = `http://127.0.0.1:${server.address().port}`;
    const velmar = await load(new URL("/velmar.wasm", base));
    assert.deepEqual(velmar.mcafunc6(0, 255), [0.4, 0.6, 0.5]);
    await assert.rejects(load(`${base}/missing.wasm`), /cannot fetch .*: 404/);
  } finally {
    server.close();
  }
});

test("the wrapper's chart exports return three levels and use no more memory per call", async () => {
  const { load } = await packageModule("velmar.mjs");
  const velmar = await load(wasmBytes);
  const pages = velmar.memory.buffer.byteLength;
  for (let x = -1000; x <= 1000; x += 7) {
    const one = velmar.mcafunc1(x, 3 * x + 1);
    const six = velmar.mcafunc6(x, 3 * x + 1);
    assert.ok(Array.isArray(one) && one.length === 3 && one.every(Number.isFinite));
    assert.ok(Array.isArray(six) && six.length === 3 && six.every(Number.isFinite));
  }
  assert.equal(velmar.memory.buffer.byteLength, pages);
  assert.ok(Object.isFrozen(velmar));
});
