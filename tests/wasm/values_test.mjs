// The worked values of every export through the WebAssembly module, by bit
// pattern. The cases are read from the native builds' table of worked
// values (tests/values_test.cpp), so both builds check the same values.
// WebAssembly rounds to nearest only: these are the values of that mode.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { bitsOf, floatBitsOf, packageModule, sourceDir, wasmBytes } from "./common.mjs";

const source = readFileSync(join(sourceDir, "tests/values_test.cpp"), "utf8");

// The body of the C++ array `name`, and its entries matched by `pattern`;
// every entry must match (counted by their opening words).
function table(name, pattern, opening) {
  const head = `${name}[] = {`;
  const start = source.indexOf(head);
  assert.ok(start >= 0, `no table ${name} in tests/values_test.cpp`);
  const body = source.slice(start + head.length, source.indexOf("\n};", start));
  const entries = [...body.matchAll(pattern)];
  const expected = body.split(opening).length - 1;
  assert.ok(expected > 0 && entries.length === expected,
            `${name}: read ${entries.length} of ${expected} entries`);
  return entries;
}

const INT32_MIN = -(2 ** 31);

function integer(text) {
  const trimmed = text.trim();
  if (trimmed === "kMin") return INT32_MIN;
  // Literals and the spelling "-2147483647 - 1".
  const [first, ...rest] = trimmed.split(" - ").map((term) => {
    assert.match(term, /^-?\d+$/, `integer ${trimmed}`);
    return Number(term);
  });
  return rest.reduce((value, term) => value - term, first);
}

function double(text) {
  const trimmed = text.trim();
  const negative = trimmed.startsWith("-");
  const magnitude = negative ? trimmed.slice(1) : trimmed;
  const named = {
    kInf: Infinity,
    "std::numeric_limits<double>::quiet_NaN()": NaN,
  };
  let value;
  if (magnitude in named) {
    value = named[magnitude];
  } else {
    assert.match(magnitude, /^[\d.e+-]+$/, `double ${trimmed}`);
    value = Number(magnitude);
  }
  return negative ? -value : value;
}

// A C++ float literal (decimal to float, rounded once) through the nearest
// double: rounding to the double cannot cross a midpoint m between two
// floats (m is a double itself), so the second rounding gives the same
// float unless the double lands exactly on m, which is refused here.
function floatOfLiteral(text) {
  const nearest = double(text);
  const rounded = Math.fround(nearest);
  if (rounded !== nearest && Number.isFinite(rounded)) {
    const view = new DataView(new ArrayBuffer(4));
    view.setFloat32(0, rounded);
    view.setUint32(0, view.getUint32(0) + (Math.abs(nearest) > Math.abs(rounded) ? 1 : -1));
    const neighbour = view.getFloat32(0);
    assert.notEqual(nearest, (rounded + neighbour) / 2, `${text} is a float midpoint`);
  }
  return rounded;
}

const { load } = await packageModule("velmar.mjs");
const velmar = await load(wasmBytes);

test("chart exports: worked points", () => {
  const cases = table("kChartCases", /\{Chart::k([16]), ([^,]+), ([^,]+), \{([^}]+)\}\}/g, "{Chart::");
  for (const [, chart, x, y, levels] of cases) {
    const got = velmar[`mcafunc${chart}`](integer(x), integer(y));
    const want = levels.split(",").map(double);
    assert.deepEqual(got.map(bitsOf), want.map(bitsOf), `mcafunc${chart}(${x}, ${y})`);
  }
});

test("chart exports write the three levels and nothing around them", async () => {
  const { instance } = await WebAssembly.instantiate(wasmBytes, {});
  const { memory } = instance.exports;
  const address = memory.grow(1) * 65536 + 8;
  const view = new Float64Array(memory.buffer, address - 8, 5);
  for (const chart of ["mcafunc1", "mcafunc6"]) {
    view.set([-1.5, NaN, -0.0, 1e300, 2.5]);
    instance.exports[chart](-255, 77, address);
    assert.equal(bitsOf(view[0]), bitsOf(-1.5), chart);
    assert.equal(bitsOf(view[4]), bitsOf(2.5), chart);
    assert.ok(view.slice(1, 4).every((level) => level > 0 && level < 1), chart);
  }
});

test("mcafunc2: worked levels", () => {
  const cases = table("kScaleCases", /\{([^{},]+), ([^{},]+)\}/g, "{");
  for (const [, level, expected] of cases) {
    assert.equal(velmar.mcafunc2(double(level)), integer(expected), `level ${level}`);
  }
});

test("mcafunc3..5: worked settings", () => {
  const cases = table("kFactorCases", /\{Factor::k([345]), ([^,]+), ([^}]+)f\}/g, "{Factor::");
  for (const [, number, argument, expected] of cases) {
    const want = floatOfLiteral(expected);
    const got = velmar[`mcafunc${number}`](integer(argument));
    assert.equal(floatBitsOf(got), floatBitsOf(want), `mcafunc${number}(${argument})`);
  }
});
