#!/usr/bin/env python3
"""Writes a tiny multilingual speech model in whisper.cpp's ggml format, for tests and benchmarks.

The weights are random (a fixed seed makes the file reproducible) except for a scripted path
through the decoder: its positional and token embeddings are laid out so that greedy decoding
says the phrase given with --say, whatever the audio, then ends the text. With an empty phrase
the model answers a lone timestamp, so the recogniser returns no segment at all.

    python3 tools/make-test-model.py OUT.bin [--say " Bonjour."] [--seed 1]

Layout (the loader reads it in this order): magic, eleven int32 hyper-parameters, the mel
filter bank, the text vocabulary, then the tensors, each as n_dims, name length, type, the
dimensions (fastest first), the name and the raw data.
"""

import argparse
import os
import random
import re
import struct
import sys

MAGIC = 0x67676D6C  # "ggml"
F32, F16 = 0, 1

N_VOCAB = 51865        # the loader treats >= 51865 as multilingual (99 language tokens)
N_TEXT_TOKENS = 50257  # ids below the end-of-text token; the loader names the special ones
N_MELS = 80
N_FFT_BINS = 201
STATE = 64             # width of both encoder and decoder
HEADS = 2
LAYERS = 1
N_TEXT_CTX = 64

# Special token ids of a multilingual vocabulary of this size.
TOKEN_EOT = 50257
TOKEN_BEG = 50364       # first timestamp token, <|0.00|>
TOKEN_SPACE = 220       # " ", which the decoder looks up by text
PROMPT_LEN = 3          # start-of-transcript, language, transcribe
FIRST_PIECE_ID = 1000

POSITION_SCALE = 20.0   # positional embedding along the position's own direction
TOKEN_SCALE = 4.0       # token embedding along the direction of the position that emits it


def pack_f32(values):
    return struct.pack(f"<{len(values)}f", *values)


def pack_f16(values):
    return struct.pack(f"<{len(values)}e", *values)


class Weights:
    """Random small values, produced a buffer at a time (no per-value Python work)."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        # float32: sign and exponent 120..121 in the top bits, so magnitudes in [2^-7, 2^-5).
        self.f32_top = bytes((b & 0x80) | 0x3C for b in range(256))
        self.f32_top_positive = bytes(0x3C for _ in range(256))
        # float16: sign, exponent 8, two mantissa bits, so magnitudes in [2^-7, 2^-6).
        self.f16_top = bytes((b & 0x83) | 0x20 for b in range(256))

    def f32(self, count, positive=False):
        buf = bytearray(self.rng.randbytes(4 * count))
        buf[3::4] = buf[3::4].translate(self.f32_top_positive if positive else self.f32_top)
        return bytes(buf)

    def f16(self, count):
        buf = bytearray(self.rng.randbytes(2 * count))
        buf[1::2] = buf[1::2].translate(self.f16_top)
        return bytes(buf)


def split_phrase(phrase):
    """Word pieces with their leading white space: " Un. Deux." -> [" Un.", " Deux."]."""
    pieces = re.findall(r"\s*\S+", phrase)
    tail = phrase[len("".join(pieces)):]
    if tail:
        pieces.append(tail)
    return pieces


def script(phrase):
    """The vocabulary entries of the phrase and the token ids the decoder must emit, in order."""
    pieces = split_phrase(phrase)
    ids = {}
    for piece in pieces:
        ids.setdefault(piece, FIRST_PIECE_ID + len(ids))
    if pieces:
        emitted = [ids[p] for p in pieces]
    else:
        emitted = [TOKEN_BEG + 1]  # <|0.02|>: a timestamp alone yields no text
    return ids, emitted + [TOKEN_EOT]


def direction(position):
    """A zero-mean unit direction per decoder position (layer norms keep it)."""
    v = [0.0] * STATE
    v[2 * position] = 1.0
    v[2 * position + 1] = -1.0
    return v


def vocabulary(pieces):
    words = [f"w{i}".encode() for i in range(N_TEXT_TOKENS)]
    words[TOKEN_SPACE] = b" "
    for piece, token in pieces.items():
        words[token] = piece.encode("utf-8")
    out = [struct.pack("<i", len(words))]
    for w in words:
        out.append(struct.pack("<I", len(w)))
        out.append(w)
    return b"".join(out)


def tensor(name, ttype, shape, data):
    head = struct.pack("<iii", len(shape), len(name), ttype) + struct.pack(f"<{len(shape)}i", *shape)
    count = 1
    for n in shape:
        count *= n
    assert len(data) == count * (4 if ttype == F32 else 2), name
    return head + name.encode() + data


def block(prefix, w, cross):
    d = STATE
    ones, zeros = pack_f32([1.0] * d), pack_f32([0.0] * d)
    out = []

    def attention(kind):
        out.append(tensor(f"{prefix}.{kind}_ln.weight", F32, [d], ones))
        out.append(tensor(f"{prefix}.{kind}_ln.bias", F32, [d], zeros))
        out.append(tensor(f"{prefix}.{kind}.query.weight", F16, [d, d], w.f16(d * d)))
        out.append(tensor(f"{prefix}.{kind}.query.bias", F32, [d], w.f32(d)))
        out.append(tensor(f"{prefix}.{kind}.key.weight", F16, [d, d], w.f16(d * d)))
        out.append(tensor(f"{prefix}.{kind}.value.weight", F16, [d, d], w.f16(d * d)))
        out.append(tensor(f"{prefix}.{kind}.value.bias", F32, [d], w.f32(d)))
        out.append(tensor(f"{prefix}.{kind}.out.weight", F16, [d, d], w.f16(d * d)))
        out.append(tensor(f"{prefix}.{kind}.out.bias", F32, [d], w.f32(d)))

    out.append(tensor(f"{prefix}.mlp_ln.weight", F32, [d], ones))
    out.append(tensor(f"{prefix}.mlp_ln.bias", F32, [d], zeros))
    out.append(tensor(f"{prefix}.mlp.0.weight", F16, [d, 4 * d], w.f16(4 * d * d)))
    out.append(tensor(f"{prefix}.mlp.0.bias", F32, [4 * d], w.f32(4 * d)))
    out.append(tensor(f"{prefix}.mlp.2.weight", F16, [4 * d, d], w.f16(4 * d * d)))
    out.append(tensor(f"{prefix}.mlp.2.bias", F32, [d], w.f32(d)))
    attention("attn")
    if cross:
        attention("cross_attn")
    return out


def decoder_embeddings(emitted, w):
    """Position p (from the prompt's last one) carries a strong direction of its own; the token
    to emit there has its embedding along that direction, so it wins the logits at p."""
    d = STATE
    if PROMPT_LEN + len(emitted) > d // 2:
        sys.exit(f"phrase too long: at most {d // 2 - PROMPT_LEN - 1} pieces")
    positions = [[0.0] * d for _ in range(N_TEXT_CTX)]
    rows = {}
    for step, token in enumerate(emitted):
        p = PROMPT_LEN - 1 + step
        u = direction(p)
        positions[p] = [POSITION_SCALE * x for x in u]
        row = rows.setdefault(token, [0.0] * d)
        for i in range(d):
            row[i] += TOKEN_SCALE * u[i]
    pe = pack_f32([x for row in positions for x in row])

    te = bytearray(w.f16(N_VOCAB * d))
    for token, row in rows.items():
        te[token * d * 2:(token + 1) * d * 2] = pack_f16(row)
    return pe, bytes(te)


def model(phrase, seed, audio_ctx):
    w = Weights(seed)
    pieces, emitted = script(phrase)
    d = STATE
    ftype = 1  # big matrices in float16, like the published models
    hparams = [N_VOCAB, audio_ctx, d, HEADS, LAYERS, N_TEXT_CTX, d, HEADS, LAYERS, N_MELS, ftype]
    parts = [struct.pack("<I", MAGIC), struct.pack("<11i", *hparams)]
    parts.append(struct.pack("<ii", N_MELS, N_FFT_BINS) + w.f32(N_MELS * N_FFT_BINS, positive=True))
    parts.append(vocabulary(pieces))

    ones, zeros = pack_f32([1.0] * d), pack_f32([0.0] * d)
    parts.append(tensor("encoder.positional_embedding", F32, [d, audio_ctx], w.f32(d * audio_ctx)))
    parts.append(tensor("encoder.conv1.weight", F16, [3, N_MELS, d], w.f16(3 * N_MELS * d)))
    parts.append(tensor("encoder.conv1.bias", F32, [1, d], w.f32(d)))
    parts.append(tensor("encoder.conv2.weight", F16, [3, d, d], w.f16(3 * d * d)))
    parts.append(tensor("encoder.conv2.bias", F32, [1, d], w.f32(d)))
    parts.append(tensor("encoder.ln_post.weight", F32, [d], ones))
    parts.append(tensor("encoder.ln_post.bias", F32, [d], zeros))
    for i in range(LAYERS):
        parts.extend(block(f"encoder.blocks.{i}", w, cross=False))

    pe, te = decoder_embeddings(emitted, w)
    parts.append(tensor("decoder.positional_embedding", F32, [d, N_TEXT_CTX], pe))
    parts.append(tensor("decoder.token_embedding.weight", F16, [d, N_VOCAB], te))
    parts.append(tensor("decoder.ln.weight", F32, [d], ones))
    parts.append(tensor("decoder.ln.bias", F32, [d], zeros))
    for i in range(LAYERS):
        parts.extend(block(f"decoder.blocks.{i}", w, cross=True))
    return b"".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="file to write (replaced atomically)")
    parser.add_argument("--say", default=" Bonjour.", help='phrase the decoder emits (default " Bonjour.")')
    parser.add_argument("--seed", type=int, default=1, help="seed of the random weights")
    parser.add_argument("--audio-ctx", type=int, default=1500,
                        help="encoder positions, two mel frames (20 ms) each; 1500 = 30 s as the published models")
    args = parser.parse_args()
    data = model(args.say, args.seed, args.audio_ctx)
    tmp = f"{args.out}.{os.getpid()}.tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
