# fish_complete.py FOLDER DIRECTORY LINE: prints the command line fish shows after LINE and a tab
# are typed, with the completion scripts of FOLDER loaded, in DIRECTORY. An interactive fish runs in
# a pseudo-terminal, as a user would type to it, and a key bound for the purpose writes out the
# command line as the tab left it.
import os
import pty
import select
import sys
import tempfile
import time

folder, directory, line = sys.argv[1:4]


def quoted(text):
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


def read_until(fd, marker, deadline):
    seen = b""
    while marker not in seen:
        if time.monotonic() > deadline:
            sys.exit("fish did not answer: " + seen.decode(errors="replace")[-500:])
        ready, _, _ = select.select([fd], [], [], 0.2)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                sys.exit("fish ended: " + seen.decode(errors="replace")[-500:])
            if not chunk:
                sys.exit("fish ended: " + seen.decode(errors="replace")[-500:])
            seen += chunk
    return seen


with tempfile.TemporaryDirectory() as scratch:
    shown = os.path.join(scratch, "commandline")
    environment = dict(os.environ, TERM="xterm", XDG_CONFIG_HOME=scratch, XDG_DATA_HOME=scratch,
                       XDG_CACHE_HOME=scratch, fish_history="")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(directory)
        os.execvpe("fish", ["fish", "--no-config", "--interactive", "--private"], environment)
    deadline = time.monotonic() + 30
    setup = [
        "for script in %s/*.fish; source $script; end" % quoted(folder),
        # Ctrl-X writes the command line out and clears it.
        "bind \\cx 'commandline > %s; commandline \"\"'" % shown,
        "echo '<<'ready'>>'",
    ]
    os.write(fd, ("; ".join(setup) + "\r").encode())
    read_until(fd, b"<<ready>>", deadline)
    os.write(fd, line.encode() + b"\t")
    # The tab is handled before the next key is read, so the key sees what the tab left.
    os.write(fd, b"\x18")
    # Whatever fish draws meanwhile is read away, so that it never waits for the terminal.
    while not os.path.exists(shown) or not open(shown, "rb").read().endswith(b"\n"):
        if time.monotonic() > deadline:
            sys.exit("fish wrote no command line")
        if select.select([fd], [], [], 0.05)[0]:
            os.read(fd, 65536)
    with open(shown, encoding="utf-8") as text:
        print(text.read().rstrip("\n"))
    os.write(fd, b"exit\r")
    try:
        os.waitpid(pid, 0)
    except ChildProcessError:
        pass
