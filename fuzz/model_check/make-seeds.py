#!/usr/bin/env python3
"""Writes the seed corpus of the model check from the tiny test model (tools/make-test-model.py):
its header alone; its header, mel filters, a three-word vocabulary and its dozen smallest
tensors (the test model itself is several megabytes, too large for a seed); and the smallest
complete model the check accepts (widths of 1, one 16-token window), made from the test
model's tensors with their shapes narrowed and their data zeroed.

    python3 fuzz/model_check/make-seeds.py
"""
import os
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
maker = os.path.join(here, "..", "..", "tools", "make-test-model.py")
corpus = os.path.join(here, "corpus")

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "model.bin")
    subprocess.run([sys.executable, maker, path], check=True, stdout=subprocess.DEVNULL)
    model = open(path, "rb").read()

header_end = 4 + 11 * 4
n_mel, n_fft = struct.unpack("<ii", model[header_end:header_end + 8])
filters_end = header_end + 8 + n_mel * n_fft * 4
(n_words,) = struct.unpack("<i", model[filters_end:filters_end + 4])
p = filters_end + 4
words = []
for _ in range(n_words):
    (length,) = struct.unpack("<I", model[p:p + 4])
    words.append(model[p:p + 4 + length])
    p += 4 + length
tensors = []
while p < len(model):
    n_dims, name_length, ttype = struct.unpack("<iii", model[p:p + 12])
    dims = struct.unpack(f"<{n_dims}i", model[p + 12:p + 12 + 4 * n_dims])
    count = 1
    for d in dims:
        count *= d
    end = p + 12 + 4 * n_dims + name_length + count * (4 if ttype == 0 else 2)
    tensors.append(model[p:end])
    p = end

os.makedirs(corpus, exist_ok=True)
def write(name, data):
    with open(os.path.join(corpus, name), "wb") as f:
        f.write(data)

write("seed-header", model[:header_end])
write("seed-header-filters", model[:filters_end])
small = sorted(tensors, key=len)[:12]
write("seed-small-tensors", model[:filters_end] + struct.pack("<i", 3) + b"".join(words[:3]) + b"".join(small))

# The narrowest model: state 1, one audio frame, 16 text positions, no vocabulary words.
hyper = list(struct.unpack("<11i", model[4:header_end]))
state, mlp = hyper[2], 4 * hyper[2]
audio_ctx, text_ctx = hyper[1], hyper[5]
hyper[1:9] = [1, 1, 1, 1, 16, 1, 1, 1]  # audio ctx, state, heads, layers; text ctx, state, heads, layers
narrow = [struct.pack("<I", 0x67676D6C) + struct.pack("<11i", *hyper), model[header_end:filters_end], struct.pack("<i", 0)]
for t in tensors:
    n_dims, name_length, ttype = struct.unpack("<iii", t[:12])
    dims = list(struct.unpack(f"<{n_dims}i", t[12:12 + 4 * n_dims]))
    name = t[12 + 4 * n_dims:12 + 4 * n_dims + name_length]
    if name == b"encoder.positional_embedding":
        dims = [1, 1]
    elif name == b"decoder.positional_embedding":
        dims = [1, 16]
    else:
        dims = [{state: 1, mlp: 4}.get(d, d) for d in dims]
    count = 1
    for d in dims:
        count *= d
    narrow.append(struct.pack(f"<iii{n_dims}i", n_dims, name_length, ttype, *dims) + name +
                  bytes(count * (4 if ttype == 0 else 2)))
write("seed-narrowest-model", b"".join(narrow))
