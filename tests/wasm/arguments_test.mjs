// The wrapper checks its arguments: integers must be 32-bit signed integers
// (RangeError), levels any number, anything else is a TypeError, and so is
// a missing or an extra argument. Arguments that pass give the module's
// own results.
import assert from "node:assert/strict";
import { test } from "node:test";

import { bitsOf, packageModule, wasmBytes } from "./common.mjs";

const { load } = await packageModule("velmar.mjs");
const velmar = await load(wasmBytes);
const { instance } = await WebAssembly.instantiate(wasmBytes, {});
const raw = instance.exports;

const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;

const charts = ["mcafunc1", "mcafunc6"];
const factors = ["mcafunc3", "mcafunc4", "mcafunc5"];

// The module's own levels for a chart point.
function rawLevels(name, x, y) {
  const address = raw.memory.grow(1) * 65536;
  raw[name](x, y, address);
  return [...new Float64Array(raw.memory.buffer, address, 3)];
}

test("integers from -2^31 to 2^31 - 1 pass, -0 as 0, and give the module's results", () => {
  const points = [[INT32_MIN, INT32_MAX], [INT32_MAX, INT32_MIN], [-0, 0], [0, -0], [-255, 255]];
  for (const name of charts) {
    for (const [x, y] of points) {
      assert.deepEqual(velmar[name](x, y).map(bitsOf), rawLevels(name, x, y).map(bitsOf),
                       `${name}(${x}, ${y})`);
    }
  }
  for (const name of factors) {
    for (const setting of [INT32_MIN, INT32_MAX, -0, 100, -100]) {
      assert.equal(bitsOf(velmar[name](setting)), bitsOf(raw[name](setting)),
                   `${name}(${setting})`);
    }
  }
});

test("an integer out of range or with a fraction is a RangeError", () => {
  const bad = [2 ** 31, INT32_MIN - 1, 2 ** 32, 0.5, -1.5, NaN, Infinity, -Infinity, 2 ** 53];
  for (const value of bad) {
    for (const name of charts) {
      assert.throws(() => velmar[name](value, 0),
                    { name: "RangeError", message: `velmar.${name}: x must be an integer from ` +
                                                   `-2147483648 to 2147483647, not ${value}` });
      assert.throws(() => velmar[name](0, value), { name: "RangeError", message: /: y must be/ });
    }
    for (const name of factors) {
      assert.throws(() => velmar[name](value),
                    { name: "RangeError", message: /must be an integer/ });
    }
  }
});

test("what is not a number is a TypeError, for integers and levels alike", () => {
  const bad = [["1", 'the string "1"'], [1n, "bigint 1"], [null, "null"], [undefined, "undefined"],
               [true, "boolean"], [{ valueOf: () => 1 }, "object"], [new Number(1), "object"]];
  for (const [value, described] of bad) {
    for (const name of charts) {
      assert.throws(() => velmar[name](0, value), {
        name: "TypeError",
        message: `velmar.${name}: y must be a number, not ${described}`,
      });
    }
    for (const name of factors) {
      assert.throws(() => velmar[name](value), { name: "TypeError", message: /must be a number/ });
    }
    assert.throws(() => velmar.mcafunc2(value), {
      name: "TypeError",
      message: `velmar.mcafunc2: level must be a number, not ${described}`,
    });
  }
});

test("levels may be any number", () => {
  const levels = [0.5, -0, 0, NaN, Infinity, -Infinity, Number.MAX_VALUE, Number.MIN_VALUE,
                  2 ** 40, -1];
  for (const level of levels) {
    assert.equal(velmar.mcafunc2(level), raw.mcafunc2(0, level), `${level}`);
  }
});

test("a missing or extra argument is a TypeError; mcafunc2's names the C export's argument", () => {
  const calls = [
    ["mcafunc1", [], "velmar.mcafunc1 takes 2 arguments (x, y), not 0"],
    ["mcafunc1", [1], "velmar.mcafunc1 takes 2 arguments (x, y), not 1"],
    ["mcafunc6", [1, 2, 3], "velmar.mcafunc6 takes 2 arguments (x, y), not 3"],
    ["mcafunc3", [], "velmar.mcafunc3 takes 1 argument (setting), not 0"],
    ["mcafunc5", [60, 0], "velmar.mcafunc5 takes 1 argument (value), not 2"],
    ["mcafunc2", [], "velmar.mcafunc2 takes 1 argument (level), not 0"],
    ["mcafunc2", [0, 0.5],
     "velmar.mcafunc2 takes 1 argument (level), not 2: unlike the C export, it has no first " +
     "argument (C's is unused), only the level"],
  ];
  for (const [name, args, message] of calls) {
    assert.throws(() => velmar[name](...args), { name: "TypeError", message }, `${name}(${args})`);
  }
  assert.deepEqual([...charts, "mcafunc2", ...factors].map((name) => velmar[name].length),
                   [2, 2, 1, 1, 1, 1]);
});
