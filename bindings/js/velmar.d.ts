// Types of the velmar package (velmar.mjs, and velmar-node.mjs under Node).

/** A chart point's three channel levels. */
export type Levels = [number, number, number];

/**
 * The six exports of velmar.wasm. Integer arguments must be 32-bit signed
 * integers (RangeError otherwise); a missing or extra argument, or one that
 * is not a number, is a TypeError.
 */
export interface Velmar {
  /** Chart point (x, y) to a channel triple centred on 0.5, vertical weight 0.2. */
  readonly mcafunc1: (x: number, y: number) => Levels;
  /**
   * A channel level to the 8-bit scale (0 -> 0, 0.5 -> 128, 1 -> 255), not clamped; NaN,
   * infinities and results beyond 32 bits give -2147483648. Unlike the C export, whose first
   * parameter is unused, it takes the level alone.
   */
  readonly mcafunc2: (level: number) => number;
  /** Setting factor with step 0.01 (a float, as a number). */
  readonly mcafunc3: (setting: number) => number;
  /** Setting factor with step 0.02 (a float, as a number). */
  readonly mcafunc4: (setting: number) => number;
  /** Pi quotient (value / 60) / pi (a float, as a number). */
  readonly mcafunc5: (value: number) => number;
  /** As mcafunc1 with vertical weight 0.1. */
  readonly mcafunc6: (x: number, y: number) => Levels;
  /** The module's memory. */
  readonly memory: WebAssembly.Memory;
}

/**
 * Where load() takes the module from: a URL (under Node also a path, and a
 * file: URL reads the file), a Response or a promise of one, the module's
 * bytes, or a compiled module.
 */
export type Source =
  | string
  | URL
  | Response
  | PromiseLike<Response>
  | ArrayBuffer
  | ArrayBufferView
  // The DOM's WebAssembly.Module is an empty interface, which any value but
  // null and undefined would satisfy; "object" at least keeps numbers out.
  | (WebAssembly.Module & object);

/** Loads velmar.wasm, by default the one beside the package's module. */
export function load(source?: Source): Promise<Velmar>;

/** Wraps an instance of velmar.wasm. */
export function wrap(instance: WebAssembly.Instance): Velmar;
