#!/usr/bin/env python3
"""Decrypts a Quorrix strong file (format version 1) without Quorrix.

    qrx-decrypt [--password-file PATH] FILE [-o OUT]

The password is the first line of PATH with --password-file ("-" for standard input), else the
value of the QUORRIX_PASSWORD environment variable, else it is asked for at the terminal; it is
never taken from the command line. It is taken as quorrix-cli takes it, so that both open the same
files: text in UTF-8, at most 4096 bytes, never empty, and a password file must not begin with a
UTF-8 byte-order mark.

Without -o the plain file gets the name stored inside the encrypted file, in the encrypted file's
folder. An existing file is never replaced. "-o -" writes the plain bytes to standard output as
they are checked: each 1 MiB chunk only after it proved authentic.

Written from FORMAT.md alone, with PyNaCl (Debian: python3-nacl) for libsodium and the standard
library for HMAC-SHA256 and HKDF. Anything that is not exactly a file Quorrix writes is refused and
nothing is left behind.

Exit status: 0 done, 1 refused (wrong password, damaged or altered file, unsupported version), or
the output to standard output stopped early, 2 usage or input/output error or a refused password,
3 PyNaCl missing.
"""

import argparse
import hashlib
import hmac
import os
import struct
import sys
import tempfile
import unicodedata

MAGIC = bytes([0x89, 0x51, 0x52, 0x58, 0x0D, 0x0A, 0x1A, 0x0A])
HEADER_SIZE = 412
CHUNK = 1 << 20
OVERHEAD = 17
KEY_CHECK_LABEL = b"quorrix/v1 key check"
FILE_KEYS_INFO = b"quorrix/v1 file keys"
# quorrix-cli's bound; a password file is never read beyond it and its line end.
LONGEST_PASSWORD = 4096
PASSWORD_VARIABLE = "QUORRIX_PASSWORD"
BYTE_ORDER_MARK = b"\xef\xbb\xbf"

EXIT_DONE, EXIT_REFUSED, EXIT_USAGE, EXIT_NO_NACL = 0, 1, 2, 3


class Refused(Exception):
    """The file is not one this tool may decrypt; the message says why."""


class PasswordRefused(Exception):
    """No password could be had, or it is not one quorrix-cli takes; the message says why."""


DAMAGED = "the file is damaged or was altered"
STOPPED = ("the file is damaged or was altered. The output stops before the damage: what was written "
           "is authentic, but incomplete.")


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


def open_metadata(sodium, header, k_meta):
    try:
        plain = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(
            bytes(header[124:412]), bytes(header[:124]), bytes(24), k_meta)
    except sodium.CryptoError:
        raise Refused(DAMAGED)
    flags, zero, name_length, plain_size, zero_word = struct.unpack_from("<BBHQI", plain, 0)
    name_field = plain[16:272]
    if flags & ~1 or zero or zero_word or not 1 <= name_length <= 255:
        raise Refused(DAMAGED)
    raw_name = name_field[:name_length]
    if any(name_field[name_length:]) or not is_plain_name(raw_name):
        raise Refused(DAMAGED)
    return raw_name.decode("utf-8"), bool(flags & 1), plain_size


class Decryption:
    """One strong file: check() passes steps 1 to 6 of FORMAT.md's reader; chunks() then yields
    the plain bytes chunk by chunk, each only once it proved authentic."""

    def __init__(self, sodium, source, password):
        self.sodium, self.source = sodium, source
        file_size = os.fstat(source.fileno()).st_size
        header = source.read(HEADER_SIZE)
        t, m = parse_header(header)
        run_salt, file_salt = header[20:36], header[36:68]
        self.stream_header, key_check = header[68:92], header[92:124]

        normalised = unicodedata.normalize("NFC", password.decode("utf-8")).encode("utf-8")
        k_run = sodium.crypto_pwhash_alg(32, normalised, run_salt, t, m * 1024,
                                         sodium.crypto_pwhash_ALG_ARGON2ID13)
        if not hmac.compare_digest(hmac.new(k_run, KEY_CHECK_LABEL, hashlib.sha256).digest(), key_check):
            raise Refused("wrong password")
        keys = hkdf_sha256(file_salt, k_run, FILE_KEYS_INFO, 64)
        k_meta, self.k_stream = keys[:32], keys[32:]
        self.name, self.hidden, self.plain_size = open_metadata(sodium, header, k_meta)
        if file_size != HEADER_SIZE + self.plain_size + OVERHEAD * chunk_count(self.plain_size):
            raise Refused(DAMAGED)

    def chunks(self):
        sodium = self.sodium
        state = sodium.crypto_secretstream_xchacha20poly1305_state()
        sodium.crypto_secretstream_xchacha20poly1305_init_pull(state, self.stream_header, self.k_stream)
        count = chunk_count(self.plain_size)
        for index in range(count):
            last = index + 1 == count
            length = (CHUNK if not last else self.plain_size - (count - 1) * CHUNK) + OVERHEAD
            sealed = self.source.read(length)
            if len(sealed) != length:
                raise Refused(DAMAGED)
            try:
                plain, tag = sodium.crypto_secretstream_xchacha20poly1305_pull(state, sealed, None)
            except sodium.CryptoError:
                raise Refused(DAMAGED)
            expected_tag = (sodium.crypto_secretstream_xchacha20poly1305_TAG_FINAL if last
                            else sodium.crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
            if tag != expected_tag or len(plain) != length - OVERHEAD:
                raise Refused(DAMAGED)
            if last and self.source.read(1):
                raise Refused(DAMAGED)
            yield plain


def load_sodium():
    try:
        import nacl.bindings as sodium
        import nacl.exceptions
    except ImportError:
        return None
    sodium.CryptoError = nacl.exceptions.CryptoError
    return sodium


# The password, as bytes, taken by quorrix-cli's rules.

def read_first_line(fd):
    """The first line of fd without its line end (and a carriage return before it), reading never
    more than the longest password and its line end, as quorrix-cli does."""
    taken = bytearray()
    limit = LONGEST_PASSWORD + 2
    while len(taken) < limit:
        try:
            block = os.read(fd, min(256, limit - len(taken)))
        except InterruptedError:
            continue
        if not block:
            return bytes(taken)
        end = block.find(b"\n")
        if end >= 0:
            taken += block[:end]
            return bytes(taken[:-1] if taken.endswith(b"\r") else taken)
        taken += block
    return bytes(taken)


def ask_on_terminal(prompt):
    """The typed line's bytes, without echo, or None when there is no terminal."""
    import termios
    try:
        fd = os.open("/dev/tty", os.O_RDWR | os.O_NOCTTY)
    except OSError:
        return None
    try:
        try:
            saved = termios.tcgetattr(fd)
        except termios.error:
            saved = None
        if saved is not None:
            hidden = list(saved)
            hidden[3] = (hidden[3] & ~termios.ECHO) | termios.ECHONL
            termios.tcsetattr(fd, termios.TCSAFLUSH, hidden)
        try:
            os.write(fd, prompt)
            typed = bytearray()
            while len(typed) <= LONGEST_PASSWORD:
                c = os.read(fd, 1)
                if not c or c == b"\n":
                    break
                typed += c
            return bytes(typed)
        finally:
            if saved is not None:
                termios.tcsetattr(fd, termios.TCSAFLUSH, saved)
    finally:
        os.close(fd)


def obtain_password(password_file):
    """The password's bytes; raises PasswordRefused with the reason."""
    if password_file is not None:
        standard_input = password_file == "-"
        if standard_input and os.isatty(0):
            password, source = ask_on_terminal(b"Password: "), "the prompt"
        else:
            shown = "standard input" if standard_input else password_file
            try:
                fd = 0 if standard_input else os.open(password_file, os.O_RDONLY)
                try:
                    password = read_first_line(fd)
                finally:
                    if not standard_input:
                        os.close(fd)
            except OSError as error:
                raise PasswordRefused("cannot read the password file %s: %s" % (shown, error.strerror))
            source = "the first line of %s" % shown
            if password.startswith(BYTE_ORDER_MARK):
                # An editor's mark, not something typed: taken as part of the password it would open
                # nothing that quorrix-cli wrote with the same file.
                raise PasswordRefused("the password file %s begins with a UTF-8 byte-order mark (EF BB BF); "
                                      "save it without one" % shown)
    elif os.environb.get(PASSWORD_VARIABLE.encode()) is not None:
        password, source = os.environb[PASSWORD_VARIABLE.encode()], PASSWORD_VARIABLE
    else:
        password, source = ask_on_terminal(b"Password: "), "the prompt"
    if password is None:
        raise PasswordRefused("no password: use --password-file or %s, or run on a terminal" % PASSWORD_VARIABLE)
    if not password:
        raise PasswordRefused("the password from %s is empty; an empty password is refused" % source)
    if len(password) > LONGEST_PASSWORD:
        raise PasswordRefused("the password from %s is too long: at most %d bytes are taken"
                              % (source, LONGEST_PASSWORD))
    try:
        password.decode("utf-8", errors="strict")
    except UnicodeDecodeError:
        raise PasswordRefused("the password from %s is not valid UTF-8: a password must be text" % source)
    return password


def format_description():
    """Where FORMAT.md is: beside the installed tool, or in the source tree's docs/."""
    here = os.path.dirname(os.path.realpath(__file__))
    for candidate in (os.path.join(here, "FORMAT.md"), os.path.join(here, os.pardir, "docs", "FORMAT.md")):
        if os.path.exists(candidate):
            return os.path.normpath(candidate)
    return "FORMAT.md"


def parse_arguments():
    parser = argparse.ArgumentParser(
        prog="qrx-decrypt", formatter_class=argparse.RawDescriptionHelpFormatter,
        description="Decrypts a Quorrix strong file (format version 1) without Quorrix.",
        epilog="""\
The password is the first line of --password-file PATH ("-": standard input), else the
value of %(variable)s, else it is asked for at the terminal without echo; it is never
taken from the command line. It is taken as quorrix-cli takes it: UTF-8 text, 1 to 4096
bytes; a password file must not begin with a UTF-8 byte-order mark.

Without -o, the plain file gets the name stored inside FILE, in FILE's folder. An existing
file is never replaced, and nothing is left behind on a failure. With "-o -" the plain
bytes go to standard output 1 MiB at a time, each chunk only after it proved authentic;
when a later chunk is damaged the output stops before it and the exit status is 1, so
check the status before trusting the output.

Exit status: 0 done; 1 refused (wrong password, damaged or altered file, newer format) or
the output stopped early; 2 usage, input/output error or refused password; 3 PyNaCl
(python3-nacl) missing.

The format: %(format)s""" % {"variable": PASSWORD_VARIABLE, "format": format_description()})
    parser.add_argument("file", metavar="FILE", help="the encrypted file")
    parser.add_argument("-o", "--output", metavar="OUT",
                        help="where to write the plain file ('-' for standard output)")
    parser.add_argument("--password-file", metavar="PATH", help="read the password from the first line of PATH")
    return parser.parse_args()


def say(message):
    print("qrx-decrypt: " + message, file=sys.stderr)


def write_to_stdout(decryption):
    """Streams the chunks; exit status 1 when the output stopped early."""
    out = sys.stdout.buffer
    try:
        for plain in decryption.chunks():
            out.write(plain)
            out.flush()
    except BrokenPipeError:
        # The reader went away: quietly, as quorrix-cli does.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return EXIT_REFUSED
    return EXIT_DONE


def write_to_file(decryption, folder, output):
    fd, temporary = tempfile.mkstemp(prefix=".qrx-decrypt-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as out:
            for plain in decryption.chunks():
                out.write(plain)
            out.flush()
            os.fsync(out.fileno())
        target = output or os.path.join(folder, decryption.name)
        try:
            # A hard link never replaces an existing name, unlike a rename.
            os.link(temporary, target)
        except FileExistsError:
            say("%s exists; not replaced" % target)
            return EXIT_USAGE
        except OSError as error:
            say("%s: %s" % (target, error.strerror))
            return EXIT_USAGE
        say("wrote %s" % target)
        return EXIT_DONE
    finally:
        os.unlink(temporary)


def main():
    arguments = parse_arguments()
    sodium = load_sodium()
    if sodium is None:
        say("PyNaCl is missing (Debian: apt install python3-nacl)")
        return EXIT_NO_NACL
    try:
        source = open(arguments.file, "rb")
    except OSError as error:
        say("%s: %s" % (arguments.file, error.strerror))
        return EXIT_USAGE
    to_stdout = arguments.output == "-"
    folder = os.path.dirname(os.path.abspath(arguments.output if arguments.output and not to_stdout
                                             else arguments.file))
    with source:
        try:
            password = obtain_password(arguments.password_file)
        except PasswordRefused as refusal:
            say(str(refusal))
            return EXIT_USAGE
        try:
            decryption = Decryption(sodium, source, password)
        except Refused as refusal:
            say("%s: %s" % (arguments.file, refusal))
            return EXIT_REFUSED
        except OSError as error:
            say("%s: %s" % (arguments.file, error.strerror or error))
            return EXIT_USAGE
        try:
            if to_stdout:
                return write_to_stdout(decryption)
            return write_to_file(decryption, folder, arguments.output)
        except Refused as refusal:
            # A plain file is removed unseen; standard output keeps what went out before the damage.
            say("%s: %s" % (arguments.file, STOPPED if to_stdout else refusal))
            return EXIT_REFUSED
        except OSError as error:
            say(str(error))
            return EXIT_USAGE


if __name__ == "__main__":
    sys.exit(main())
