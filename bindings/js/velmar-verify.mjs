#!/usr/bin/env node
// velmar-verify: `velmar verify` for the WebAssembly module. It runs the
// same fixed input set through the module as tools/verify.cpp does, block
// by block, and compares 64-bit FNV-1a digests of the results' bit
// patterns with those built into the tool (verify-digests.mjs, generated
// from tools/verify_digests.h). One line per export; exit status 1 on a
// mismatch.
//
//   node velmar-verify.mjs [path/to/velmar.wasm]
import { realpathSync } from "node:fs";
import { pathToFileURL } from "node:url";

import { load } from "./velmar-node.mjs";
import { digests as expectedDigests } from "./verify-digests.mjs";

const CHART_RANGE = 255;
const BLOCK_LENGTH = 256;
const LEVEL_GRID_BLOCKS = (20 * 4096) / BLOCK_LENGTH;
const POWERS_OF_TWO = LEVEL_GRID_BLOCKS;
const SPECIAL_LEVELS = POWERS_OF_TWO + 1;
const UPPER_EDGE = POWERS_OF_TWO + 2;
const LOWER_EDGE = POWERS_OF_TWO + 3;
const LEVEL_BLOCKS = POWERS_OF_TWO + 4;
const EDGE_START = 8421600.0;
const EDGE_STEP = 0.25;

export const exportNames = ["mcafunc1", "mcafunc2", "mcafunc3", "mcafunc4", "mcafunc5", "mcafunc6"];

// 64-bit FNV-1a over 64-bit words, byte by byte from the lowest, with the
// state in two 32-bit halves. The prime is 2^40 + 0x1b3, so a product is
// state * 0x1b3 plus the state shifted up by 40 bits; every partial sum
// below stays under 2^53 and is exact.
class Digest {
  constructor() {
    this.hi = 0xcbf29ce4;
    this.lo = 0x84222325;
  }
  addByte(byte) {
    const lo = (this.lo ^ byte) >>> 0;
    const low = lo * 0x1b3;
    const carry = Math.floor(low / 0x100000000);
    this.hi = (this.hi * 0x1b3 + carry + (lo << 8)) >>> 0;
    this.lo = low >>> 0;
  }
  // The word hi * 2^32 + lo.
  add(lo, hi) {
    for (let shift = 0; shift < 32; shift += 8) this.addByte((lo >>> shift) & 0xff);
    for (let shift = 0; shift < 32; shift += 8) this.addByte((hi >>> shift) & 0xff);
  }
  get state() {
    return (BigInt(this.hi) << 32n) | BigInt(this.lo);
  }
}

const scratch = new DataView(new ArrayBuffer(8));

function addDouble(digest, value) {
  scratch.setFloat64(0, value, true);
  digest.add(scratch.getUint32(0, true), scratch.getUint32(4, true));
}

function addFloat(digest, value) {
  scratch.setFloat32(0, value, true);
  digest.add(scratch.getUint32(0, true), 0);
}

const isChart = (index) => index === 0 || index === 5;

function levelsOf(block) {
  const levels = [];
  if (block < LEVEL_GRID_BLOCKS) {
    const first = -2 * 4096 + block * BLOCK_LENGTH;
    for (let i = first; i < first + BLOCK_LENGTH; ++i) levels.push(i / 4096.0);
  } else if (block === POWERS_OF_TWO) {
    let power = Number.MIN_VALUE;  // 2^-1074
    for (let k = -1074; k <= 1023; ++k, power *= 2.0) levels.push(power, -power);
  } else if (block === SPECIAL_LEVELS) {
    for (const level of [0.0, Infinity, NaN, Number.MAX_VALUE, 2 ** -1022, Number.MIN_VALUE,
                         0.5, 1.0, 0.25, 0.75]) {
      levels.push(level, -level);
    }
  } else {
    const sign = block === UPPER_EDGE ? 1.0 : -1.0;
    for (let i = 0; i < BLOCK_LENGTH; ++i) levels.push(sign * (EDGE_START + i * EDGE_STEP));
  }
  return levels;
}

function settingStarts() {
  const starts = [];
  for (let start = -1024; start < 1024; start += BLOCK_LENGTH) starts.push(start);
  for (let k = 11; k <= 30; ++k) {
    const power = 2 ** k;
    starts.push(power - BLOCK_LENGTH / 2, -power - BLOCK_LENGTH / 2);
  }
  starts.push(-(2 ** 31), 2 ** 31 - 1 - (BLOCK_LENGTH - 1), 1229254610 - BLOCK_LENGTH / 2);
  return starts;
}

// The digest of every block of the export with `index`, in block order.
export function blockDigests(velmar, index) {
  const digests = [];
  if (isChart(index)) {
    const chart = velmar[exportNames[index]];
    for (let y = -CHART_RANGE; y <= CHART_RANGE; ++y) {
      const digest = new Digest();
      for (let x = -CHART_RANGE; x <= CHART_RANGE; ++x) {
        for (const level of chart(x, y)) addDouble(digest, level);
      }
      digests.push(digest.state);
    }
  } else if (index === 1) {
    for (let block = 0; block < LEVEL_BLOCKS; ++block) {
      const digest = new Digest();
      for (const level of levelsOf(block)) digest.add(velmar.mcafunc2(level) >>> 0, 0);
      digests.push(digest.state);
    }
  } else {
    const factor = velmar[exportNames[index]];
    for (const start of settingStarts()) {
      const digest = new Digest();
      for (let s = start; s < start + BLOCK_LENGTH; ++s) addFloat(digest, factor(s));
      digests.push(digest.state);
    }
  }
  return digests;
}

export function describeBlock(index, block) {
  if (isChart(index)) return `chart row y = ${block - CHART_RANGE} (x = -255..255)`;
  if (index === 1) {
    if (block === POWERS_OF_TWO) return "levels +-2^k for k = -1074..1023";
    if (block === SPECIAL_LEVELS) return "levels +-0, +-inf, NaN and the extreme doubles";
    const levels = levelsOf(block);
    const step = block < LEVEL_GRID_BLOCKS ? "2^-12" : "0.25";
    return `levels ${levels[0]} to ${levels[levels.length - 1]} in steps of ${step}`;
  }
  const start = settingStarts()[block];
  return `settings ${start} to ${start + BLOCK_LENGTH - 1}`;
}

// Checks every export of `velmar` (as load() gives them) against the
// built-in digests and writes one line for each; returns 0 if all match
// and 1 otherwise.
export function verify(velmar, write = (line) => process.stdout.write(line)) {
  let status = 0;
  exportNames.forEach((name, index) => {
    const got = blockDigests(velmar, index);
    const want = expectedDigests[name];
    const first = got.findIndex((digest, block) => block >= want.length || digest !== want[block]);
    if (first < 0) {
      write(`${name}: match\n`);
    } else {
      status = 1;
      write(`${name}: mismatch, first difference in ${describeBlock(index, first)}\n`);
    }
  });
  return status;
}

const invokedDirectly =
  process.argv[1] !== undefined && import.meta.url === pathToFileURL(realpathSync(process.argv[1])).href;
if (invokedDirectly) {
  process.exitCode = verify(await load(process.argv[2]));
}
