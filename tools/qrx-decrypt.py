#!/usr/bin/env python3
"""Decrypts a Quorrix strong file (format version 1) without Quorrix.

    qrx-decrypt.py FILE [-o OUT]

The password is read from the QUORRIX_PASSWORD environment variable or asked for at the
terminal; it is never taken from the command line. Without -o the plain file gets the name stored
inside the encrypted file, in the encrypted file's folder. An existing file is never replaced.
"-o -" writes the plain bytes to standard output (only once the whole file has checked out).

Written from docs/FORMAT.md alone, with PyNaCl (Debian: python3-nacl) for libsodium and the
standard library for HMAC-SHA256 and HKDF. Anything that is not exactly a file Quorrix writes is
refused and nothing is left behind.

Exit status: 0 done, 1 refused (wrong password, damaged or altered file, unsupported version),
2 usage or input/output error, 3 PyNaCl missing.
"""

import argparse
import getpass
import hashlib
import hmac
import os
import struct
import sys
import tempfile
import unicodedata

try:
    import nacl.bindings as sodium
    import nacl.exceptions
except ImportError:
    print("qrx-decrypt: PyNaCl is missing (Debian: apt install python3-nacl)", file=sys.stderr)
    sys.exit(3)

MAGIC = bytes([0x89, 0x51, 0x52, 0x58, 0x0D, 0x0A, 0x1A, 0x0A])
HEADER_SIZE = 412
CHUNK = 1 << 20
OVERHEAD = 17
KEY_CHECK_LABEL = b"quorrix/v1 key check"
FILE_KEYS_INFO = b"quorrix/v1 file keys"
TAG_MESSAGE = sodium.crypto_secretstream_xchacha20poly1305_TAG_MESSAGE
TAG_FINAL = sodium.crypto_secretstream_xchacha20poly1305_TAG_FINAL


class Refused(Exception):
    """The file is not one this tool may decrypt; the message says why."""


DAMAGED = "the file is damaged or was altered"


def hkdf_sha256(salt, ikm, info, length):
    prk = hmac.new(salt, ikm, hashlib.sha256).digest()
    out, block, counter = b"", b"", 1
    while len(out) < length:
        block = hmac.new(prk, block + info + bytes([counter]), hashlib.sha256).digest()
        out += block
        counter += 1
    return out[:length]


def chunk_count(size):
    return max(1, -(-size // CHUNK))


def is_plain_name(raw):
    if not 1 <= len(raw) <= 255 or raw in (b".", b"..") or b"/" in raw or b"\0" in raw:
        return False
    try:
        raw.decode("utf-8", errors="strict")
    except UnicodeDecodeError:
        return False
    return True


def parse_header(header):
    """The fields that need no key; refuses before any hashing."""
    if len(header) < len(MAGIC) or header[:8] != MAGIC:
        raise Refused("not a Quorrix strong file")
    if (len(header) > 8 and header[8] != 1) or (len(header) > 9 and header[9] != 1):
        raise Refused("made by a newer version of Quorrix (unknown format version or key derivation)")
    if len(header) < HEADER_SIZE:
        raise Refused(DAMAGED)
    if header[10:12] != b"\0\0":
        raise Refused(DAMAGED)
    t, m = struct.unpack_from("<II", header, 12)
    if not (1 <= t <= 16 and 8 * 1024 <= m <= 1024 * 1024):
        raise Refused(DAMAGED)
    return t, m


def open_metadata(header, k_meta):
    try:
        plain = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
            bytes(header[124:412]), bytes(header[:124]), bytes(24), k_meta)
    except nacl.exceptions.CryptoError:
        raise Refused(DAMAGED)
    flags, zero, name_length, plain_size, zero_word = struct.unpack_from("<BBHQI", plain, 0)
    name_field = plain[16:272]
    if flags & ~1 or zero or zero_word or not 1 <= name_length <= 255:
        raise Refused(DAMAGED)
    raw_name = name_field[:name_length]
    if any(name_field[name_length:]) or not is_plain_name(raw_name):
        raise Refused(DAMAGED)
    return raw_name.decode("utf-8"), bool(flags & 1), plain_size


def decrypt(source, password, write):
    """Checks everything, then streams the plain bytes to write(); returns the stored name."""
    file_size = os.fstat(source.fileno()).st_size
    header = source.read(HEADER_SIZE)
    t, m = parse_header(header)
    run_salt, file_salt = header[20:36], header[36:68]
    stream_header, key_check = header[68:92], header[92:124]

    normalised = unicodedata.normalize("NFC", password).encode("utf-8")
    k_run = sodium.crypto_pwhash_alg(32, normalised, run_salt, t, m * 1024,
                                     sodium.crypto_pwhash_ALG_ARGON2ID13)
    if not hmac.compare_digest(hmac.new(k_run, KEY_CHECK_LABEL, hashlib.sha256).digest(), key_check):
        raise Refused("wrong password")
    keys = hkdf_sha256(file_salt, k_run, FILE_KEYS_INFO, 64)
    k_meta, k_stream = keys[:32], keys[32:]
    name, hidden, plain_size = open_metadata(header, k_meta)
    count = chunk_count(plain_size)
    if file_size != HEADER_SIZE + plain_size + OVERHEAD * count:
        raise Refused(DAMAGED)

    state = sodium.crypto_secretstream_xchacha20poly1305_state()
    sodium.crypto_secretstream_xchacha20poly1305_init_pull(state, stream_header, k_stream)
    for index in range(count):
        length = (CHUNK if index + 1 < count else plain_size - (count - 1) * CHUNK) + OVERHEAD
        sealed = source.read(length)
        if len(sealed) != length:
            raise Refused(DAMAGED)
        try:
            plain, tag = sodium.crypto_secretstream_xchacha20poly1305_pull(state, sealed, None)
        except nacl.exceptions.CryptoError:
            raise Refused(DAMAGED)
        if tag != (TAG_FINAL if index + 1 == count else TAG_MESSAGE) or len(plain) != length - OVERHEAD:
            raise Refused(DAMAGED)
        write(plain)
    if source.read(1):
        raise Refused(DAMAGED)
    return name, hidden


def read_password():
    password = os.environ.get("QUORRIX_PASSWORD")
    if password is None:
        password = getpass.getpass("Password: ")
    return password


def main():
    parser = argparse.ArgumentParser(description="Decrypts a Quorrix strong file (format version 1).")
    parser.add_argument("file", help="the encrypted file")
    parser.add_argument("-o", "--output", help="where to write the plain file (default: its stored name "
                        "beside the encrypted file; '-' for standard output)")
    arguments = parser.parse_args()

    try:
        source = open(arguments.file, "rb")
    except OSError as error:
        print("qrx-decrypt: %s: %s" % (arguments.file, error.strerror), file=sys.stderr)
        return 2
    folder = os.path.dirname(os.path.abspath(arguments.file))
    if arguments.output not in (None, "-"):
        folder = os.path.dirname(os.path.abspath(arguments.output))
    password = read_password()

    to_stdout = arguments.output == "-"
    temporary = None
    try:
        with source:
            if to_stdout:
                # Held back until the whole file has checked out.
                spool = tempfile.TemporaryFile()
                decrypt(source, password, spool.write)
                spool.seek(0)
                for block in iter(lambda: spool.read(CHUNK), b""):
                    sys.stdout.buffer.write(block)
                sys.stdout.buffer.flush()
                return 0
            fd, temporary = tempfile.mkstemp(prefix=".qrx-decrypt-", dir=folder)
            with os.fdopen(fd, "wb") as out:
                name, _ = decrypt(source, password, out.write)
                out.flush()
                os.fsync(out.fileno())
            target = arguments.output or os.path.join(folder, name)
            # A hard link never replaces an existing name, unlike a rename.
            os.link(temporary, target)
            print("qrx-decrypt: wrote %s" % target, file=sys.stderr)
            return 0
    except Refused as refusal:
        print("qrx-decrypt: %s: %s" % (arguments.file, refusal), file=sys.stderr)
        return 1
    except FileExistsError as error:
        print("qrx-decrypt: %s exists; not replaced" % error.filename, file=sys.stderr)
        return 2
    except OSError as error:
        print("qrx-decrypt: %s" % error, file=sys.stderr)
        return 2
    finally:
        if temporary is not None:
            os.unlink(temporary)


if __name__ == "__main__":
    sys.exit(main())
