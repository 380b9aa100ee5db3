// velmar.wasm itself: it imports nothing and exports the six functions and
// its memory, nothing else; and both entries of the wrapper load it every
// way they offer.
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { join, relative } from "node:path";
import { test } from "node:test";
import { pathToFileURL } from "node:url";

import { packageDir, packageModule, wasmBytes, wasmPath } from "./common.mjs";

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

// What every loaded module gives, whatever the source.
function checkLoaded(velmar, what) {
  assert.deepEqual(velmar.mcafunc1(255, 0), [0.6, 0.6, 0.4], what);
  assert.equal(velmar.mcafunc2(0.5), 128, what);
  assert.equal(velmar.mcafunc3(100), 2, what);
}

test("under Node, load() reads the module beside it, a path, a file: URL or bytes", async () => {
  const { load } = await packageModule("velmar-node.mjs");
  // The bytes inside a larger buffer, away from its start.
  const padded = new Uint8Array(wasmBytes.length + 16);
  padded.set(wasmBytes, 8);
  const sources = [
    ["nothing", undefined],
    ["an absolute path", wasmPath],
    ["a relative path", relative(process.cwd(), wasmPath)],
    ["a file: URL string", pathToFileURL(wasmPath).href],
    ["a file: URL", pathToFileURL(wasmPath)],
    ["a Buffer", wasmBytes],
    ["an ArrayBuffer", padded.slice(8, -8).buffer],
    ["a view", padded.subarray(8, -8)],
    ["a Module", new WebAssembly.Module(wasmBytes)],
  ];
  for (const [what, source] of sources) checkLoaded(await load(source), what);
  await assert.rejects(load(join(packageDir, "missing.wasm")), { code: "ENOENT" });
  await assert.rejects(load(42),
                       { name: "TypeError", message: /velmar.load takes .*not number 42/ });
});

test("load() fetches the module over HTTP, streaming it when it comes as application/wasm",
     async () => {
  const served = { "/velmar.wasm": "application/wasm", "/octets.wasm": "application/octet-stream" };
  const server = createServer((request, response) => {
    const type = served[request.url];
    if (type === undefined) {
      response.writeHead(404).end();
    } else {
      response.writeHead(200, { "Content-Type": type }).end(wasmBytes);
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  const streaming = WebAssembly.instantiateStreaming;
  let streamed = 0;
  WebAssembly.instantiateStreaming = (...args) => {
    streamed += 1;
    return streaming(...args);
  };
  try {
    for (const entry of ["velmar.mjs", "velmar-node.mjs"]) {
      const { load } = await packageModule(entry);
      // Each source, and whether it is compiled as it streams in.
      const sources = [
        ["a URL string", `${base}/velmar.wasm`, 1],
        ["a URL", new URL("/velmar.wasm", base), 1],
        ["a Response", await fetch(`${base}/velmar.wasm`), 1],
        ["a promise of a Response", fetch(`${base}/velmar.wasm`), 1],
        ["another MIME type", `${base}/octets.wasm`, 0],
        ["a Response made here", new Response(wasmBytes), 0],
      ];
      for (const [what, source, streams] of sources) {
        streamed = 0;
        checkLoaded(await load(source), `${entry}: ${what}`);
        assert.equal(streamed, streams, `${entry}: ${what}`);
      }
      await assert.rejects(load(`${base}/missing.wasm`), /cannot fetch .*missing.wasm: 404/);
    }
  } finally {
    WebAssembly.instantiateStreaming = streaming;
    server.close();
  }
  // The server is gone.
  const { load } = await packageModule("velmar-node.mjs");
  await assert.rejects(load(`${base}/velmar.wasm`),
                       /cannot fetch http:.*velmar.wasm: fetch failed/);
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
