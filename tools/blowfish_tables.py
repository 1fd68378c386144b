#!/usr/bin/env python3
# Writes the Blowfish initial P-array and S-boxes (the fractional hexadecimal digits of pi) as C++.
import sys

WORDS = 18 + 4 * 256
BITS = WORDS * 32 + 64  # guard bits


def arctan_inv(x, one):
    total, term, n, sign = 0, one // x, 1, 1
    x2 = x * x
    while term:
        total += sign * (term // n)
        term //= x2
        n += 2
        sign = -sign
    return total


def main():
    one = 1 << BITS
    pi = 16 * arctan_inv(5, one) - 4 * arctan_inv(239, one)
    frac = pi - 3 * one
    words = []
    for i in range(WORDS):
        frac <<= 32
        words.append(frac >> BITS)
        frac &= one - 1
    out = sys.stdout
    out.write("// Blowfish initial values: the fractional hexadecimal digits of pi (tools/blowfish_tables.py).\n")
    out.write('#include "core/blowfish_tables.h"\n\n')
    out.write("const uint32_t kBlowfishInitP[18] = {\n")
    for i in range(0, 18, 6):
        out.write("    " + ", ".join("0x%08X" % w for w in words[i:i + 6]) + ",\n")
    out.write("};\n\nconst uint32_t kBlowfishInitS[4][256] = {\n")
    for b in range(4):
        out.write("    {\n")
        box = words[18 + 256 * b:18 + 256 * (b + 1)]
        for i in range(0, 256, 6):
            out.write("        " + ", ".join("0x%08X" % w for w in box[i:i + 6]) + ",\n")
        out.write("    },\n")
    out.write("};\n")


if __name__ == "__main__":
    main()
