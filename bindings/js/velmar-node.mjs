// velmar for Node: the exports of velmar.mjs, with a load() that also reads
// the module from a file, named by a path (absolute, or relative to the
// working folder) or by a file: URL, as a URL object or a string.
//
//   import { load } from "velmar";
//   const velmar = await load();  // the velmar.wasm beside this file
//   await load(import.meta.resolve("velmar/velmar.wasm"));
//   await load("/usr/share/nodejs/velmar/velmar.wasm");
import { readFile } from "node:fs/promises";

import { load as loadFrom, wrap } from "./velmar.mjs";

export { wrap };

// A string that opens with a scheme of two letters or more is a URL; any
// other string is a path (so is a Windows path such as C:\velmar.wasm).
const URL_STRING = /^[a-z][a-z0-9+.-]+:/i;

// The file that `source` names, as a URL or a path, or undefined.
function fileOf(source) {
  if (source instanceof URL) return source.protocol === "file:" ? source : undefined;
  if (typeof source !== "string") return undefined;
  if (!URL_STRING.test(source)) return source;
  return /^file:/i.test(source) ? new URL(source) : undefined;
}

// Loads velmar.wasm as velmar.mjs's load() does, and from files.
export async function load(source = new URL("./velmar.wasm", import.meta.url)) {
  const file = fileOf(source);
  return loadFrom(file === undefined ? source : await readFile(file));
}
