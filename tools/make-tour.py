#!/usr/bin/env python3
"""The README's tour pictures: the main screens in the light and the dark look, taken
from the real program on a scratch phone driven through threadly-phone as the
end-to-end tests drive it.

    python3 tools/make-tour.py BIN_DIR OUT_DIR [--size 480x800 --dpi 192] [--recording]

BIN_DIR is a build's bin/ (build/bin or build-test/bin); OUT_DIR receives
tour-<screen>-<look>.png. With --recording it receives tour.gif instead: the program
records its screen while a message is written and sent on a 240x320 phone (needs
ImageMagick and unzip, as tools/recording-to-gif.sh does). Nothing outside a temporary
folder is touched: not the user's phone, not HOME.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    bin_dir, out = os.path.abspath(args[0]), os.path.abspath(args[1])
    size = args[args.index("--size") + 1] if "--size" in args else "480x800"
    dpi = args[args.index("--dpi") + 1] if "--dpi" in args else "192"
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="threadly-tour-")
    try:
        if "--recording" in args:
            Tour(bin_dir, out, work, "240x320", "96").record()
        else:
            Tour(bin_dir, out, work, size, dpi).run()
    finally:
        shutil.rmtree(work, ignore_errors=True)


class Tour:
    def __init__(self, bin_dir, out, work, size, dpi):
        self.bin, self.out, self.work, self.size, self.dpi = bin_dir, out, work, size, dpi
        self.app = os.path.join(work, "app")
        os.makedirs(self.app)
        for name in os.listdir(bin_dir):
            if name.endswith(".lng") or name in ("skins", "smiles", "help"):
                os.symlink(os.path.join(bin_dir, name), os.path.join(self.app, name))
        self.env = dict(os.environ, THREADLY_DEVICE_ROOT=os.path.join(work, "device"), THREADLY_APP_PATH=self.app,
                        SDL_VIDEODRIVER="offscreen", THREADLY_NO_OPENER="1", LANG="C.UTF-8")
        self.env.pop("LC_ALL", None)
        self.program = None
        self.recording = False

    def phone(self, *words, check=True):
        done = subprocess.run([os.path.join(self.bin, "threadly-phone"), *words], env=self.env,
                              capture_output=True, text=True)
        if check and done.returncode != 0:
            raise RuntimeError("threadly-phone %s: %s" % (" ".join(words), done.stderr))
        return done.stdout

    def dump(self):
        # While the program records it is never still: the forms are taken as they are.
        words = ("screen", "dump", "--json", "--no-wait") if self.recording else ("screen", "dump", "--json")
        try:
            return json.loads(self.phone(*words))
        except (RuntimeError, ValueError):
            return {"forms": []}

    def until(self, done, what):
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if done(self.dump()):
                return
        raise RuntimeError("waited in vain for " + what)

    @staticmethod
    def top(d):
        return d["forms"][-1]["node"] if d["forms"] else ""

    @staticmethod
    def find(d, id=None, text=None):
        def walk(node):
            if not node.get("shown"):
                return None
            if (id is None or node.get("id") == id) and (text is None or node.get("text") == text):
                return node
            for child in node.get("children", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(d["forms"][-1]["tree"]) if d["forms"] else None

    @staticmethod
    def nodes(d):
        stack = [d["forms"][-1]["tree"]] if d["forms"] else []
        while stack:
            node = stack.pop()
            yield node
            stack.extend(node.get("children", []))

    def tap(self, id=None, text=None):
        node = self.find(self.dump(), id, text)
        if not node:
            raise RuntimeError("nothing to tap: %s %s" % (id, text))
        words = ["screen", "tap", str(node["x"] + node["w"] // 2), str(node["y"] + node["h"] // 2)]
        self.phone(*(words + ["--no-wait"] if self.recording else words))

    def shot(self, name):
        self.phone("screen", "shot", os.path.join(self.out, name + ".png"))

    def start(self):
        self.program = subprocess.Popen([os.path.join(self.bin, "ThreadlyApp")], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.phone("screen", "wait", "--timeout", "30")
        self.until(lambda d: self.top(d) == "FormMain" and self.find(d, "list"), "the main screen")

    def stop(self):
        if self.program and self.program.poll() is None:
            self.program.send_signal(signal.SIGTERM)  # the program's close, as from the desktop
            self.program.wait(timeout=30)
        self.program = None

    def prepare_phone(self):
        self.phone("init")
        self.phone("seed", "--messages", "400", "--correspondents", "30", "--contacts", "40", "--seed", "21")
        self.phone("screen", "set", "--size", self.size, "--dpi", self.dpi)
        self.phone("contact", "add", "--first", "Ann", "--last", "Lee", "--mobile", "+44 7700 900123")
        now = time.time()
        for minutes, text in ((-9, "Are we still on for tonight?"), (-8, "I'll bring the tickets :)"),
                              (-2, "See www.example.com for the way in")):
            stamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(now + minutes * 60))
            self.phone("deliver", "--from", "+44 7700 900123", "--time", stamp, text)

    def screens(self, look):
        self.start()
        self.shot("tour-main-" + look)
        self.tap("title", "Lee Ann") if self.find(self.dump(), "title", "Lee Ann") else self.tap("title", "Ann Lee")
        self.until(lambda d: self.top(d) == "FormChat", "the conversation")
        self.shot("tour-chat-" + look)
        self.tap("btnClose")
        self.until(lambda d: self.top(d) == "FormMain", "the main screen")
        self.tap("btnNew")
        self.until(lambda d: self.top(d) == "FormContacts", "the picker")
        self.shot("tour-picker-" + look)
        self.tap("btnClose")
        self.until(lambda d: self.top(d) == "FormMain", "the main screen")
        self.tap("btnMenu")
        self.until(lambda d: self.top(d) == "Menu", "the menu")
        self.shot("tour-menu-" + look)
        self.tap("#text", "Templates")
        self.until(lambda d: self.top(d) == "FormTemplates", "the templates")
        self.shot("tour-templates-" + look)
        self.tap("btnClose")
        self.until(lambda d: self.top(d) == "FormMain", "the main screen")
        self.phone("screen", "home")
        self.phone("deliver", "--from", "+44 7700 900123", "On my way, 5 minutes")
        self.until(lambda d: self.top(d) == "FormAlert", "the alert")
        self.shot("tour-alert-" + look)
        self.tap("btnView")
        self.until(lambda d: self.top(d) == "FormChat", "the conversation")
        self.stop()

    def record(self):
        """A message written and sent, recorded by the program itself, as tour.gif."""
        self.prepare_phone()
        temp = os.path.join(self.env["THREADLY_DEVICE_ROOT"], "Temp")
        mark = os.path.join(self.work, "mark.png")
        # The stylus mark the recorder draws while the screen is pressed.
        subprocess.run(["convert", "-size", "10x10", "xc:#D1242F", mark], check=True)
        subprocess.run([os.path.join(self.bin, "threadly-skin"), "bmp", mark,
                        os.path.join(temp, "OrvanoRecordPicture.bmp")], check=True, capture_output=True)
        self.recording = True
        self.program = subprocess.Popen([os.path.join(self.bin, "ThreadlyApp")], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.phone("screen", "wait", "--timeout", "30")
        self.until(lambda d: self.top(d) == "FormMain" and self.find(d, "list"), "the main screen")
        # The viewer's pace, not a wait for the program. A recording program steps its
        # clock 40 ms a frame and draws faster than that, so the film runs slower than
        # the wall clock: the pauses are short.
        pause = lambda seconds: time.sleep(seconds)
        pause(0.5)
        self.tap("title", "Lee Ann") if self.find(self.dump(), "title", "Lee Ann") else self.tap("title", "Ann Lee")
        self.until(lambda d: self.top(d) == "FormChat", "the conversation")
        pause(0.6)
        self.tap("edit")
        pause(0.3)
        for word in ("Great, ", "see ", "you ", "at ", "8 ", ":)"):
            self.phone("screen", "type", word, "--no-wait")
            pause(0.12)
        pause(0.3)
        self.tap("btnSend")
        pause(0.8)
        self.tap("btnClose")
        self.until(lambda d: self.top(d) == "FormMain", "the main screen")
        pause(0.6)
        self.stop()  # the recording is closed when the program ends
        archive = os.path.join(temp, "ThreadlyApp.zip")
        subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "recording-to-gif.sh"),
                        "--step", "3", archive, os.path.join(self.out, "tour.gif")], check=True)

    def run(self):
        self.prepare_phone()
        try:
            self.screens("light")
            self.phone("reg", "set", "HKEY_CURRENT_USER\\Software\\Orvano\\Threadly", "Skin", "--string", "dark")
            self.screens("dark")
        finally:
            self.stop()


if __name__ == "__main__":
    main()
