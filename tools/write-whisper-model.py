#!/usr/bin/env python3
"""Writes a Whisper model with random weights in whisper.cpp's ggml format.

No real weights can be fetched where the tests run, so the tests and benchmarks load this
model instead: it has the exact hyperparameters, tensor names, shapes and types of the public
multilingual ggml models (tiny, base or small shapes, 16-bit weights), so whisper.cpp loads it
and runs the whole pipeline on it at the real cost; only the text it produces is garbage.

Usage: write-whisper-model.py [--size tiny|base|small] [--seed N] OUTPUT
Standard library only.
"""

import argparse
import math
import os
import random
import struct
import sys

GGML_FILE_MAGIC = 0x67676D6C
FTYPE_F16 = 1
TYPE_F32 = 0
TYPE_F16 = 1

# n_audio_state, n_audio_head, n_audio_layer (the text side is the same size in each)
SHAPES = {
    "tiny": (384, 6, 4),
    "base": (512, 8, 6),
    "small": (768, 12, 12),
}
N_VOCAB = 51865          # multilingual vocabulary, as the public models have it
N_VOCAB_IN_FILE = 50257  # text tokens stored in the file; whisper.cpp adds the special ones
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
N_MELS = 80
N_FFT = 201

TOKEN_EOT = 50257        # end of text in the multilingual vocabulary
# Decoder positions that write a (random) token before the model ends its text. The decoder's
# output is made to follow its position embedding: random positions give a confident random
# token each, later positions point at end-of-text. So decoding is short and confident, as with
# real speech, instead of wandering through every temperature fallback to the token limit (a
# plain random model took minutes per file).
TEXT_POSITIONS = 24
POSITION_SCALE = 16.0    # the position embedding outweighs everything else in the residual
TOKEN_SCALE = 1.3        # wide logits: each step has a clear winner

# Random values are drawn once into a pool and every tensor takes a slice of it at a random
# offset: drawing tens of millions of values one by one in Python takes minutes. A prime size
# keeps the rows of a large matrix distinct (a power of two repeated every few hundred rows,
# which tied the logits of many tokens).
POOL_SIZE = 65537


def tensor_list(state, layers, n_vocab):
    """(name, ne, type, kind) in the order the public files use: encoder first, then decoder."""
    s, s4 = state, 4 * state
    tensors = [
        ("encoder.positional_embedding", [s, N_AUDIO_CTX], TYPE_F32, "embed"),
        ("encoder.conv1.weight", [3, N_MELS, s], TYPE_F16, "weight"),
        ("encoder.conv1.bias", [1, s], TYPE_F32, "bias"),
        ("encoder.conv2.weight", [3, s, s], TYPE_F16, "weight"),
        ("encoder.conv2.bias", [1, s], TYPE_F32, "bias"),
    ]

    def block(prefix, cross):
        out = [
            (prefix + "mlp_ln.weight", [s], TYPE_F32, "one"),
            (prefix + "mlp_ln.bias", [s], TYPE_F32, "zero"),
            (prefix + "mlp.0.weight", [s, s4], TYPE_F16, "weight"),
            (prefix + "mlp.0.bias", [s4], TYPE_F32, "bias"),
            (prefix + "mlp.2.weight", [s4, s], TYPE_F16, "weight"),
            (prefix + "mlp.2.bias", [s], TYPE_F32, "bias"),
        ]
        for attn in ["attn"] + (["cross_attn"] if cross else []):
            out += [
                (prefix + attn + "_ln.weight", [s], TYPE_F32, "one"),
                (prefix + attn + "_ln.bias", [s], TYPE_F32, "zero"),
                (prefix + attn + ".query.weight", [s, s], TYPE_F16, "weight"),
                (prefix + attn + ".query.bias", [s], TYPE_F32, "bias"),
                (prefix + attn + ".key.weight", [s, s], TYPE_F16, "weight"),
                (prefix + attn + ".value.weight", [s, s], TYPE_F16, "weight"),
                (prefix + attn + ".value.bias", [s], TYPE_F32, "bias"),
                (prefix + attn + ".out.weight", [s, s], TYPE_F16, "weight"),
                (prefix + attn + ".out.bias", [s], TYPE_F32, "bias"),
            ]
        return out

    for i in range(layers):
        tensors += block("encoder.blocks.%d." % i, False)
    tensors += [
        ("encoder.ln_post.weight", [s], TYPE_F32, "one"),
        ("encoder.ln_post.bias", [s], TYPE_F32, "zero"),
        ("decoder.token_embedding.weight", [s, n_vocab], TYPE_F16, "tokens"),
        ("decoder.positional_embedding", [s, N_TEXT_CTX], TYPE_F32, "positions"),
    ]
    for i in range(layers):
        tensors += block("decoder.blocks.%d." % i, True)
    tensors += [
        ("decoder.ln.weight", [s], TYPE_F32, "one"),
        ("decoder.ln.bias", [s], TYPE_F32, "zero"),
    ]
    return tensors


def mel_filters():
    """A triangular filter bank: shaped like the real one, which whisper.cpp only multiplies."""
    centres = [1 + (N_FFT - 2) * (i + 1) / (N_MELS + 1) for i in range(N_MELS + 2)]
    values = []
    for m in range(N_MELS):
        lo, mid, hi = centres[m], centres[m + 1], centres[m + 2]
        for k in range(N_FFT):
            if lo <= k <= mid:
                values.append((k - lo) / max(mid - lo, 1e-6))
            elif mid < k <= hi:
                values.append((hi - k) / max(hi - mid, 1e-6))
            else:
                values.append(0.0)
    return values


def vocabulary(rng):
    """Pronounceable pseudo-words, so the garbage the model writes is still readable text."""
    consonants = "bcdfghjklmnprstvwz"
    vowels = "aeiou"
    tokens = []
    for i in range(N_VOCAB_IN_FILE):
        if i < 256:
            tokens.append(bytes([i]) if 32 <= i < 127 else ("<%d>" % i).encode())
            continue
        word = "".join(rng.choice(consonants) + rng.choice(vowels) for _ in range(rng.randint(1, 3)))
        tokens.append(((" " if rng.random() < 0.6 else "") + word).encode())
    return tokens


class Pool:
    def __init__(self, rng):
        normal = [rng.gauss(0.0, 1.0) for _ in range(POOL_SIZE)]
        self.rng = rng
        self.values = normal
        self.f32 = struct.pack("<%df" % POOL_SIZE, *normal)
        self.f16 = struct.pack("<%de" % POOL_SIZE, *normal)

    def scaled(self, scale, count, type_):
        """count values of the pool times scale, starting at a random place, wrapping round."""
        fmt = "<%d%s" % (POOL_SIZE, "e" if type_ == TYPE_F16 else "f")
        scaled = struct.pack(fmt, *(v * scale for v in self.values))
        width = 2 if type_ == TYPE_F16 else 4
        start = self.rng.randrange(POOL_SIZE) * width
        need = count * width
        data = bytearray()
        data += scaled[start:start + need]
        while len(data) < need:
            data += scaled[: need - len(data)]
        return bytes(data)


def write_model(path, size, seed):
    state, heads, layers = SHAPES[size]
    rng = random.Random(seed)
    pool = Pool(rng)
    tmp = path + ".part"
    with open(tmp, "wb") as out:
        out.write(struct.pack("<I", GGML_FILE_MAGIC))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, state, heads, layers,
                              N_TEXT_CTX, state, heads, layers, N_MELS, FTYPE_F16))
        filters = mel_filters()
        out.write(struct.pack("<2i", N_MELS, N_FFT))
        out.write(struct.pack("<%df" % len(filters), *filters))
        tokens = vocabulary(rng)
        out.write(struct.pack("<i", len(tokens)))
        for token in tokens:
            out.write(struct.pack("<I", len(token)))
            out.write(token)
        eot_row = None
        for name, ne, type_, kind in tensor_list(state, layers, N_VOCAB):
            count = math.prod(ne)
            if kind == "tokens":
                data = pool.scaled(TOKEN_SCALE, count, type_)
                row = data[TOKEN_EOT * state * 2:(TOKEN_EOT + 1) * state * 2]
                eot_row = struct.unpack("<%de" % state, row)
            elif kind == "positions":
                rows = pool.scaled(POSITION_SCALE, TEXT_POSITIONS * state, type_)
                towards_end = [v * POSITION_SCALE / TOKEN_SCALE for v in eot_row]
                data = rows + struct.pack("<%df" % state, *towards_end) * (ne[1] - TEXT_POSITIONS)
            elif kind == "one":
                data = struct.pack("<%df" % count, *([1.0] * count))
            elif kind == "zero":
                data = bytes(4 * count)
            else:
                # Weights scaled like a trained model's (unit-variance activations), so that
                # the attention and the layer norms work in their usual range.
                fan_in = ne[0] * (ne[1] if kind == "weight" and len(ne) == 3 else 1)
                scale = {"weight": 1.0 / math.sqrt(fan_in), "bias": 0.02, "embed": 0.5}[kind]
                data = pool.scaled(scale, count, type_)
            encoded = name.encode()
            out.write(struct.pack("<3i", len(ne), len(encoded), type_))
            out.write(struct.pack("<%di" % len(ne), *ne))
            out.write(encoded)
            out.write(data)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", choices=sorted(SHAPES), default="tiny")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("output")
    args = parser.parse_args()
    write_model(args.output, args.size, args.seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
