// Types of velmar/verify (velmar-verify.mjs).
import type { Velmar } from "./velmar.js";

/** The exports' names, in the order of their indices below. */
export const exportNames: readonly string[];

/** The digest of every block of the export with `index`, in block order. */
export function blockDigests(velmar: Velmar, index: number): bigint[];

/** The inputs of block `block` of the export with `index`, in words. */
export function describeBlock(index: number, block: number): string;

/**
 * Checks every export against the digests of the native builds and writes
 * one line for each (by default to standard output); 0 if all match, else 1.
 */
export function verify(velmar: Velmar, write?: (line: string) => void): 0 | 1;
