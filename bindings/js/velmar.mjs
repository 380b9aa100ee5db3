// velmar for JavaScript: loads the freestanding WebAssembly module
// velmar.wasm (it imports nothing) and gives its six exports as functions.
//
//   import { load } from "velmar";
//   const velmar = await load();
//   velmar.mcafunc1(255, 0);  // [0.6, 0.6, 0.4]
//
// Integer arguments are converted as WebAssembly converts them (ToInt32:
// integers modulo 2^32, fractions truncated), levels are doubles. The chart
// exports return their three levels as an array; mcafunc2 takes only the
// level (its unused first argument is passed as 0); mcafunc3..5 return the
// float result as a number, exactly.
//
// WebAssembly has a single rounding mode, round to nearest even, so these
// are the results the library's header states for that mode, bit for bit
// the same as those of the native builds.

const PAGE = 65536;

async function moduleBytes(source) {
  if (source instanceof URL && source.protocol === "file:") {
    const { readFile } = await import("node:fs/promises");
    return readFile(source);
  }
  if (source instanceof URL || typeof source === "string") {
    const response = await fetch(source);
    if (!response.ok) throw new Error(`velmar: cannot fetch ${source}: ${response.status}`);
    return response.arrayBuffer();
  }
  return source;  // bytes already
}

// Wraps an instance of velmar.wasm.
export function wrap(instance) {
  const raw = instance.exports;
  const memory = raw.memory;
  // The chart exports write their levels through an address in the
  // module's memory. The module keeps nothing beyond its own pages, so a
  // page added here is free for that use.
  const address = memory.grow(1) * PAGE;
  let levels = new Float64Array(memory.buffer, address, 3);
  const chart = (fn) => (x, y) => {
    if (levels.buffer !== memory.buffer) levels = new Float64Array(memory.buffer, address, 3);
    fn(x, y, address);
    return [levels[0], levels[1], levels[2]];
  };
  return Object.freeze({
    mcafunc1: chart(raw.mcafunc1),
    mcafunc2: (level) => raw.mcafunc2(0, level),
    mcafunc3: (setting) => raw.mcafunc3(setting),
    mcafunc4: (setting) => raw.mcafunc4(setting),
    mcafunc5: (value) => raw.mcafunc5(value),
    mcafunc6: chart(raw.mcafunc6),
    memory,
  });
}

// Loads velmar.wasm: by default the one beside this file; otherwise from a
// URL, the module's bytes or a compiled WebAssembly.Module.
export async function load(source = new URL("./velmar.wasm", import.meta.url)) {
  if (source instanceof WebAssembly.Module) {
    return wrap(await WebAssembly.instantiate(source, {}));
  }
  const { instance } = await WebAssembly.instantiate(await moduleBytes(source), {});
  return wrap(instance);
}
