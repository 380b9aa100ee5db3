// velmar-verify on the WebAssembly module: every export's digests equal
// those built into `velmar verify`, which the native tests check against
// the reference computations, so the module gives the x86-64 results (in
// the one rounding mode WebAssembly has, to nearest); a changed result is
// reported with its block, and the command's exit status says which.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";

import { packageDir, packageModule, wasmBytes } from "./common.mjs";

const { load } = await packageModule("velmar.mjs");
const { verify } = await packageModule("velmar-verify.mjs");
const velmar = await load(wasmBytes);

function run(library) {
  const lines = [];
  const status = verify(library, (line) => lines.push(line));
  return { status, text: lines.join("") };
}

const allMatch = ["1", "2", "3", "4", "5", "6"].map((n) => `mcafunc${n}: match\n`).join("");

test("every export matches the built-in digests", () => {
  assert.deepEqual(run(velmar), { status: 0, text: allMatch });
});

// The module's exports with one result changed.
function changed(name, where) {
  return {
    ...velmar,
    [name]: (...args) => {
      const result = velmar[name](...args);
      if (!where(...args)) return result;
      return Array.isArray(result) ? [result[0], result[1], -result[2]] : result + 1;
    },
  };
}

test("a changed result is reported with the first block that differs", () => {
  const cases = [
    ["mcafunc6", (x, y) => x === 3 && y === -200, "chart row y = -200 (x = -255..255)"],
    ["mcafunc1", (x, y) => x === 255 && y === 255, "chart row y = 255 (x = -255..255)"],
    ["mcafunc2", (level) => level === 0.5, "levels 0.5 to 0.562255859375 in steps of 2^-12"],
    ["mcafunc2", (level) => level === 2 ** -1074, "levels +-2^k for k = -1074..1023"],
    ["mcafunc2", (level) => Number.isNaN(level), "levels +-0, +-inf, NaN and the extreme doubles"],
    ["mcafunc2", (level) => level === -8421663.75, "levels -8421600 to -8421663.75 in steps of 0.25"],
    ["mcafunc3", (s) => s === 2 ** 20 + 5, "settings 1048448 to 1048703"],
    ["mcafunc4", (s) => s === -(2 ** 31), "settings -2147483648 to -2147483393"],
    ["mcafunc5", (s) => s === 1229254610, "settings 1229254482 to 1229254737"],
  ];
  for (const [name, where, block] of cases) {
    const expected = allMatch.replace(`${name}: match`, `${name}: mismatch, first difference in ${block}`);
    assert.deepEqual(run(changed(name, where)), { status: 1, text: expected }, name);
  }
});

test("velmar-verify checks the module beside it or the one named", () => {
  const command = join(packageDir, "velmar-verify.mjs");
  assert.equal(execFileSync(process.execPath, [command], { encoding: "utf8" }), allMatch);
  assert.equal(
    execFileSync(process.execPath, [command, join(packageDir, "velmar.wasm")], { encoding: "utf8" }),
    allMatch);
});

test("velmar-verify exits with status 1 on a mismatch", () => {
  // A copy of the package whose built-in digests differ in one block.
  const copy = mkdtempSync(join(tmpdir(), "velmar-verify-"));
  try {
    cpSync(packageDir, copy, { recursive: true });
    const digests = join(copy, "verify-digests.mjs");
    const text = readFileSync(digests, "utf8");
    const first = text.match(/0x[0-9a-f]+n/)[0];
    const other = `0x${(BigInt(first.slice(0, -1)) ^ 1n).toString(16).padStart(16, "0")}n`;
    writeFileSync(digests, text.replace(first, other));
    const result = spawnSync(process.execPath, [join(copy, "velmar-verify.mjs")], { encoding: "utf8" });
    assert.equal(result.status, 1);
    assert.equal(result.stdout,
                 allMatch.replace("mcafunc1: match",
                                  "mcafunc1: mismatch, first difference in chart row y = -255 (x = -255..255)"));
  } finally {
    rmSync(copy, { recursive: true, force: true });
  }
});
