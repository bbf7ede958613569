// Adds a metadata buffer to a TensorFlow Lite model (a FlatBuffer with the identifier
// "TFL3"): a new `Buffer` holding the metadata bytes and a `Metadata` entry named
// "TFLITE_METADATA" that points at it.
//
// Every byte of the original model is kept as it is. A new root table, the extended
// `buffers` and `metadata` vectors and the new records are written in front of the
// old bytes; FlatBuffer offsets are relative and point forwards, so the old tables stay
// valid after the shift, and the shift is a multiple of 64 so tensor data keeps its
// alignment.

const MODEL_FIELDS = 8; // version, operator_codes, subgraphs, description, buffers, metadata_buffer, metadata, signature_defs
const FIELD_VERSION = 0;
const FIELD_BUFFERS = 4;
const FIELD_METADATA = 6;
const SHIFT_ALIGNMENT = 64;
export const METADATA_NAME = "TFLITE_METADATA";

interface ModelRoot {
  version: number;
  /** Absolute positions of the objects that offset fields point at, by field index. */
  targets: Map<number, number>;
}

function read_root(model: Uint8Array): ModelRoot {
  const view = new DataView(model.buffer, model.byteOffset, model.byteLength);
  if (model.byteLength < 8 || String.fromCharCode(...model.subarray(4, 8)) !== "TFL3") {
    throw new Error("Not a TensorFlow Lite model.");
  }
  const root = view.getUint32(0, true);
  const vtable = root - view.getInt32(root, true);
  const vtableSize = view.getUint16(vtable, true);
  const fieldCount = (vtableSize - 4) / 2;
  const targets = new Map<number, number>();
  let version = 0;
  for (let field = 0; field < Math.min(fieldCount, MODEL_FIELDS); field += 1) {
    const offset = view.getUint16(vtable + 4 + field * 2, true);
    if (offset === 0) continue;
    const at = root + offset;
    if (field === FIELD_VERSION) version = view.getUint32(at, true);
    else targets.set(field, at + view.getUint32(at, true));
  }
  if (fieldCount > MODEL_FIELDS) throw new Error("The model has fields this tool does not know.");
  return { version, targets };
}

function vector_of_offsets(model: Uint8Array, at: number | undefined): number[] {
  if (at === undefined) return [];
  const view = new DataView(model.buffer, model.byteOffset, model.byteLength);
  const length = view.getUint32(at, true);
  const result: number[] = [];
  for (let i = 0; i < length; i += 1) {
    const slot = at + 4 + i * 4;
    result.push(slot + view.getUint32(slot, true));
  }
  return result;
}

function read_metadata_names(model: Uint8Array, entries: number[]): string[] {
  const view = new DataView(model.buffer, model.byteOffset, model.byteLength);
  return entries.map((table) => {
    const vtable = table - view.getInt32(table, true);
    const nameField = view.getUint16(vtable, true) > 4 ? view.getUint16(vtable + 4, true) : 0;
    if (nameField === 0) return "";
    const at = table + nameField;
    const text = at + view.getUint32(at, true);
    return new TextDecoder().decode(model.subarray(text + 4, text + 4 + view.getUint32(text, true)));
  });
}

/** A little-endian writer that places objects front to back. */
class Writer {
  private bytes = new Uint8Array(1024);
  private view = new DataView(this.bytes.buffer);
  length = 0;

  private reserve(size: number): void {
    if (this.length + size <= this.bytes.length) return;
    const grown = new Uint8Array(Math.max(this.bytes.length * 2, this.length + size));
    grown.set(this.bytes);
    this.bytes = grown;
    this.view = new DataView(grown.buffer);
  }

  align(to: number): void {
    const pad = (to - (this.length % to)) % to;
    this.reserve(pad);
    this.length += pad;
  }

  u16(value: number): number {
    this.reserve(2);
    this.view.setUint16(this.length, value, true);
    this.length += 2;
    return this.length - 2;
  }

  u32(value: number): number {
    this.reserve(4);
    this.view.setUint32(this.length, value, true);
    this.length += 4;
    return this.length - 4;
  }

  raw(data: Uint8Array): number {
    this.reserve(data.length);
    this.bytes.set(data, this.length);
    this.length += data.length;
    return this.length - data.length;
  }

  setU32(at: number, value: number): void {
    this.view.setUint32(at, value, true);
  }

  setI32(at: number, value: number): void {
    this.view.setInt32(at, value, true);
  }

  /** Writes a vtable and its table; `fields` are 4-byte slots in field order (null = absent). */
  table(fields: (null | "slot")[]): { table: number; slots: (number | undefined)[] } {
    this.align(4);
    const present = fields.filter((field) => field !== null).length;
    const vtable = this.u16(4 + fields.length * 2);
    this.u16(4 + present * 4);
    let offset = 4;
    for (const field of fields) {
      this.u16(field === null ? 0 : offset);
      if (field !== null) offset += 4;
    }
    this.align(4);
    const table = this.u32(0);
    this.setI32(table, table - vtable);
    const slots = fields.map((field) => (field === null ? undefined : this.u32(0)));
    return { table, slots };
  }

  result(): Uint8Array {
    return this.bytes.slice(0, this.length);
  }
}

/** Returns a copy of `model` whose metadata list names `metadata` as "TFLITE_METADATA". */
export function embed_model_metadata(model: Uint8Array, metadata: Uint8Array): Uint8Array {
  const root = read_root(model);
  const oldBuffers = vector_of_offsets(model, root.targets.get(FIELD_BUFFERS));
  const oldMetadata = vector_of_offsets(model, root.targets.get(FIELD_METADATA));
  const oldNames = read_metadata_names(model, oldMetadata);
  const keptMetadata = oldMetadata.filter((_, i) => oldNames[i] !== METADATA_NAME);

  const out = new Writer();
  const rootSlot = out.u32(0);
  out.raw(new TextEncoder().encode("TFL3"));

  // Root table: every field of the old root, with buffers and metadata replaced.
  const fields: (null | "slot")[] = [];
  for (let field = 0; field < MODEL_FIELDS; field += 1) {
    const present =
      field === FIELD_VERSION || field === FIELD_BUFFERS || field === FIELD_METADATA || root.targets.has(field);
    fields.push(present ? "slot" : null);
  }
  const newRoot = out.table(fields);
  out.setU32(rootSlot, newRoot.table);
  out.setU32(newRoot.slots[FIELD_VERSION]!, root.version);

  // Offsets to old objects are fixed once the prefix length is known.
  const toOld: { slot: number; target: number }[] = [];
  const toNew: { slot: number; target: () => number }[] = [];
  for (const [field, target] of root.targets) {
    if (field === FIELD_BUFFERS || field === FIELD_METADATA) continue;
    toOld.push({ slot: newRoot.slots[field]!, target });
  }

  out.align(4);
  const buffersVector = out.u32(oldBuffers.length + 1);
  for (const target of oldBuffers) toOld.push({ slot: out.u32(0), target });
  const newBufferSlot = out.u32(0);
  const metadataVector = out.u32(keptMetadata.length + 1);
  for (const target of keptMetadata) toOld.push({ slot: out.u32(0), target });
  const newMetadataSlot = out.u32(0);
  toNew.push({ slot: newRoot.slots[FIELD_BUFFERS]!, target: () => buffersVector });
  toNew.push({ slot: newRoot.slots[FIELD_METADATA]!, target: () => metadataVector });

  // Buffer { data: [ubyte] } holding the metadata.
  const buffer = out.table(["slot"]);
  toNew.push({ slot: newBufferSlot, target: () => buffer.table });
  // Metadata { name: string, buffer: uint }.
  const entry = out.table(["slot", "slot"]);
  toNew.push({ slot: newMetadataSlot, target: () => entry.table });
  out.setU32(entry.slots[1]!, oldBuffers.length);

  out.align(4);
  const name = new TextEncoder().encode(METADATA_NAME);
  const nameString = out.u32(name.length);
  out.raw(name);
  out.raw(new Uint8Array([0]));
  toNew.push({ slot: entry.slots[0]!, target: () => nameString });

  // The metadata bytes start on a 16-byte boundary (the length word sits just before).
  out.align(16);
  out.raw(new Uint8Array(12));
  const dataVector = out.u32(metadata.length);
  out.raw(metadata);
  toNew.push({ slot: buffer.slots[0]!, target: () => dataVector });

  out.align(SHIFT_ALIGNMENT);
  const shift = out.length;
  const prefix = out.result();
  const prefixView = new DataView(prefix.buffer);
  for (const { slot, target } of toNew) prefixView.setUint32(slot, target() - slot, true);
  for (const { slot, target } of toOld) prefixView.setUint32(slot, shift + target - slot, true);

  const result = new Uint8Array(shift + model.length);
  result.set(prefix, 0);
  result.set(model, shift);
  return result;
}

/** The metadata bytes that `embed_model_metadata` placed in a model, if any. */
export function read_model_metadata(model: Uint8Array): Uint8Array | undefined {
  const root = read_root(model);
  const view = new DataView(model.buffer, model.byteOffset, model.byteLength);
  const entries = vector_of_offsets(model, root.targets.get(FIELD_METADATA));
  const index = read_metadata_names(model, entries).indexOf(METADATA_NAME);
  if (index < 0) return undefined;
  const entry = entries[index];
  const entryVtable = entry - view.getInt32(entry, true);
  const bufferIndex = view.getUint32(entry + view.getUint16(entryVtable + 6, true), true);
  const bufferTable = vector_of_offsets(model, root.targets.get(FIELD_BUFFERS))[bufferIndex];
  const bufferVtable = bufferTable - view.getInt32(bufferTable, true);
  const dataField = bufferTable + view.getUint16(bufferVtable + 4, true);
  const data = dataField + view.getUint32(dataField, true);
  return model.slice(data + 4, data + 4 + view.getUint32(data, true));
}
