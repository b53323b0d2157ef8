#!/usr/bin/python3
"""Writes hashids_vectors.txt with the reference Hashids library
(Debian's python3-hashids; run it with /usr/bin/python3): one line per case, tab-separated:
salt, minimum length, alphabet, hash id, decoded numbers (comma-separated,
empty when the id does not decode)."""
import os
from hashids import Hashids

ACCOUNT = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
DEFAULT = Hashids.ALPHABET
cases = []
for salt, min_length, alphabet in [("Volantis-cloud-salt!", 0, ACCOUNT), ("another salt", 0, ACCOUNT),
                                   ("Volantis-cloud-salt!", 12, DEFAULT), ("", 0, DEFAULT)]:
    coder = Hashids(salt=salt, min_length=min_length, alphabet=alphabet)
    for numbers in [(0,), (1,), (12345,), (987654321,), (2**53,), (2**64 - 1,), (1, 2, 3), (7, 0, 99999)]:
        hashid = coder.encode(*numbers)
        cases.append((salt, min_length, alphabet, hashid, coder.decode(hashid)))
    # Texts that are no ids of this coder: edits of a valid one, foreign characters.
    valid = coder.encode(12345)
    for text in [valid[:-1], valid + valid[-1], valid.swapcase(), "!" + valid, "x", "00000000"]:
        cases.append((salt, min_length, alphabet, text, coder.decode(text)))

here = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(here, "hashids_vectors.txt"), "w") as out:
    for salt, min_length, alphabet, hashid, numbers in cases:
        out.write("%s\t%d\t%s\t%s\t%s\n" % (salt, min_length, alphabet, hashid, ",".join(str(n) for n in numbers)))
