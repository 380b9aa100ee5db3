// The package's types under tsc --strict, as a TypeScript project that has
// installed the package sees them (module resolution of Node and of
// bundlers): every export typed, load()'s sources accepted, and the calls
// the C signatures invite rejected, mcafunc2(0, level) above all.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";

import { packageDir } from "./common.mjs";

const tsc = process.env.VELMAR_TSC;
assert.ok(tsc, "VELMAR_TSC must name the TypeScript compiler");

const project = mkdtempSync(join(tmpdir(), "velmar-types-"));
after(() => rmSync(project, { recursive: true, force: true }));
mkdirSync(join(project, "node_modules"));
symlinkSync(packageDir, join(project, "node_modules", "velmar"), "dir");
writeFileSync(join(project, "package.json"),
              '{"name": "consumer", "private": true, "type": "module"}\n');

const uses = `import { load, wrap, type Levels, type Source, type Velmar } from "velmar";
import { blockDigests, verify } from "velmar/verify";

const velmar: Velmar = await load();
const one: [number, number, number] = velmar.mcafunc1(-255, 255);
const six: Levels = velmar.mcafunc6(0, 1);
const scaled: number = velmar.mcafunc2(one[0] + six[2]);
const factors: number[] = [velmar.mcafunc3(1), velmar.mcafunc4(-1), velmar.mcafunc5(60), scaled];
const pages: number = velmar.memory.buffer.byteLength;
const sources: Source[] = [
  "velmar.wasm", new URL("https://example.org/velmar.wasm"), new Response(null),
  fetch("velmar.wasm"),
  new ArrayBuffer(8), new Uint8Array(8), new DataView(new ArrayBuffer(8)),
  new WebAssembly.Module(new Uint8Array(8)),
];
for (const source of sources) await load(source);
const wrapped: Velmar = wrap(new WebAssembly.Instance(new WebAssembly.Module(new Uint8Array(8))));
const status: 0 | 1 = verify(wrapped, (line: string) => void line.length);
const digests: bigint[] = blockDigests(velmar, 0);
export { factors, pages, status, digests };
`;

// Each call the types must reject, with the error tsc gives.
const rejected = [
  ["velmar.mcafunc2(0, 0.5);", "TS2554"],  // the C order: Expected 1 arguments, but got 2
  ["velmar.mcafunc1(1);", "TS2554"],
  ["velmar.mcafunc6(1, 2, 3);", "TS2554"],
  ['velmar.mcafunc3("1");', "TS2345"],
  ["const one: number = velmar.mcafunc1(1, 2);", "TS2322"],
  ["const five: string = velmar.mcafunc5(1);", "TS2322"],
  ["await load(42);", "TS2345"],
  ["velmar.mcafunc4 = velmar.mcafunc3;", "TS2540"],  // read-only
];
const misuses = `import { load } from "velmar";
const velmar = await load();
${rejected.map(([line]) => line).join("\n")}
export {};
`;
writeFileSync(join(project, "uses.ts"), uses);
writeFileSync(join(project, "misuses.ts"), misuses);

function compile(file, moduleOptions) {
  const config = `tsconfig.${file}.${moduleOptions.moduleResolution}.json`;
  writeFileSync(join(project, config), JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, target: "es2022", ...moduleOptions },
    files: [`${file}.ts`],
  }));
  const result = spawnSync(tsc, ["-p", config, "--pretty", "false"],
                           { cwd: project, encoding: "utf8" });
  assert.equal(result.error, undefined);
  return { status: result.status, output: result.stdout + result.stderr };
}

const resolutions = [
  { module: "nodenext", moduleResolution: "nodenext" },
  { module: "esnext", moduleResolution: "bundler" },
];

test("a consumer of every export and of load()'s sources compiles under --strict", () => {
  for (const options of resolutions) {
    assert.deepEqual(compile("uses", options), { status: 0, output: "" }, options.moduleResolution);
  }
});

test("each misuse is a type error on its own line", () => {
  for (const options of resolutions) {
    const { status, output } = compile("misuses", options);
    assert.notEqual(status, 0);
    const errors = [...output.matchAll(/^misuses\.ts\((\d+),\d+\): error (TS\d+)/gm)]
      .map(([, line, code]) => [rejected[Number(line) - 3]?.[0] ?? `line ${line}`, code]);
    assert.deepEqual(errors, rejected, `${options.moduleResolution}:\n${output}`);
  }
});
