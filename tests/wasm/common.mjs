// What the tests of the WebAssembly build share: the package folder of the
// build tree, the module's bytes and the wrapper loaded from there.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

export const packageDir = process.env.VELMAR_JS_PACKAGE;
export const sourceDir = process.env.VELMAR_SOURCE_DIR;
if (!packageDir || !sourceDir) {
  throw new Error("VELMAR_JS_PACKAGE and VELMAR_SOURCE_DIR must name the package and source folders");
}

export const wasmPath = join(packageDir, "velmar.wasm");
export const wasmBytes = readFileSync(wasmPath);
export const packageModule = (name) => import(pathToFileURL(join(packageDir, name)).href);

// The bit pattern of a double, as a BigInt (the sign of zero counts).
export function bitsOf(value) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value);
  return view.getBigUint64(0);
}

// The bit pattern of a float, as a number.
export function floatBitsOf(value) {
  const view = new DataView(new ArrayBuffer(4));
  view.setFloat32(0, value);
  return view.getUint32(0);
}
