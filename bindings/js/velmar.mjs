// velmar for JavaScript: loads the freestanding WebAssembly module
// velmar.wasm (it imports nothing) and gives its six exports as functions.
//
//   import { load } from "velmar";
//   const velmar = await load();
//   velmar.mcafunc1(255, 0);  // [0.6, 0.6, 0.4]
//
// This entry uses only what browsers, workers and other JavaScript hosts
// share (fetch, WebAssembly); velmar-node.mjs adds files for Node.
//
// Arguments are checked before they reach the module: integers must be
// 32-bit signed integers (a RangeError otherwise, where WebAssembly would
// wrap them modulo 2^32), levels may be any number, anything else is a
// TypeError, and so is a missing or an extra argument. The chart exports
// return their three levels as an array; mcafunc2 takes only the level
// (the C export's unused first argument is passed as 0); mcafunc3..5
// return the float result as a number, exactly.
//
// WebAssembly has a single rounding mode, round to nearest even, so these
// are the results the library's header states for that mode, bit for bit
// the same as those of the native builds.

const PAGE = 65536;

function describe(value) {
  if (value === null) return "null";
  if (typeof value === "string") return `the string ${JSON.stringify(value)}`;
  if (typeof value === "number" || typeof value === "bigint") return `${typeof value} ${value}`;
  return typeof value;
}

function checkArity(name, parameters, count) {
  if (count === parameters.length) return;
  const wanted = parameters.length === 1 ? "1 argument" : `${parameters.length} arguments`;
  let message = `velmar.${name} takes ${wanted} (${parameters.join(", ")}), not ${count}`;
  if (name === "mcafunc2" && count === 2) {
    message += ": unlike the C export, it has no first argument (C's is unused), only the level";
  }
  throw new TypeError(message);
}

function checkInteger(name, parameter, value) {
  if (typeof value !== "number") {
    throw new TypeError(`velmar.${name}: ${parameter} must be a number, not ${describe(value)}`);
  }
  if (!Number.isInteger(value) || value < -(2 ** 31) || value > 2 ** 31 - 1) {
    throw new RangeError(`velmar.${name}: ${parameter} must be an integer from -2147483648 ` +
                         `to 2147483647, not ${value}`);
  }
}

function checkLevel(name, value) {
  if (typeof value !== "number") {
    throw new TypeError(`velmar.${name}: level must be a number, not ${describe(value)}`);
  }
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
  const chart = (name) => {
    const fn = raw[name];
    return {
      [name](x, y) {
        checkArity(name, ["x", "y"], arguments.length);
        checkInteger(name, "x", x);
        checkInteger(name, "y", y);
        if (levels.buffer !== memory.buffer) levels = new Float64Array(memory.buffer, address, 3);
        fn(x, y, address);
        return [levels[0], levels[1], levels[2]];
      },
    }[name];
  };
  const factor = (name, parameter) => {
    const fn = raw[name];
    return {
      [name](integer) {
        checkArity(name, [parameter], arguments.length);
        checkInteger(name, parameter, integer);
        return fn(integer);
      },
    }[name];
  };
  return Object.freeze({
    mcafunc1: chart("mcafunc1"),
    mcafunc2: function mcafunc2(level) {
      checkArity("mcafunc2", ["level"], arguments.length);
      checkLevel("mcafunc2", level);
      return raw.mcafunc2(0, level);
    },
    mcafunc3: factor("mcafunc3", "setting"),
    mcafunc4: factor("mcafunc4", "setting"),
    mcafunc5: factor("mcafunc5", "value"),
    mcafunc6: chart("mcafunc6"),
    memory,
  });
}

const isResponse = (value) =>
  typeof value === "object" && value !== null && typeof value.arrayBuffer === "function" &&
  typeof value.ok === "boolean";

async function instantiateResponse(response) {
  if (!response.ok) {
    throw new Error(`velmar: cannot fetch ${response.url || "the module"}: ${response.status}`);
  }
  // Streaming compilation needs the module's own MIME type; a server that
  // sends another has the bytes compiled once they are all in.
  const type = (response.headers?.get("Content-Type") ?? "").split(";")[0].trim().toLowerCase();
  if (typeof WebAssembly.instantiateStreaming === "function" && typeof Response === "function" &&
      response instanceof Response && type === "application/wasm") {
    return (await WebAssembly.instantiateStreaming(response, {})).instance;
  }
  return (await WebAssembly.instantiate(await response.arrayBuffer(), {})).instance;
}

// Loads velmar.wasm: by default the one beside this file; otherwise from a
// URL (a string is resolved as fetch resolves it), a Response or a promise
// of one, the module's bytes or a compiled WebAssembly.Module.
export async function load(source = new URL("./velmar.wasm", import.meta.url)) {
  let given = await source;
  if (typeof given === "string" || given instanceof URL) {
    const url = given;
    given = await fetch(url).catch((error) => {
      throw new Error(`velmar: cannot fetch ${url}: ${error.message}`, { cause: error });
    });
  }
  if (given instanceof WebAssembly.Module) {
    return wrap(await WebAssembly.instantiate(given, {}));
  }
  if (isResponse(given)) return wrap(await instantiateResponse(given));
  if (given instanceof ArrayBuffer || ArrayBuffer.isView(given)) {
    return wrap((await WebAssembly.instantiate(given, {})).instance);
  }
  throw new TypeError("velmar.load takes a URL, a Response or a promise of one, the module's " +
                      `bytes or a WebAssembly.Module, not ${describe(given)}`);
}
