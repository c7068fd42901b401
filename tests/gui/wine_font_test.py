#!/usr/bin/env python3
"""The window's font under Wine, one step of the system-font chain at a time: meiryo.ttc, then
YuGothM.ttc, YuGothR.ttc and msgothic.ttc for Japanese, then segoeui.ttf for Latin text, then
the built-in bitmap font. Fonts are moved in and out of the Wine prefix's Fonts folder and put
back afterwards. Where a step expects a Japanese font, every name after it in the chain holds a
Latin-only font, so that a wrong pick shows as "?" where Japanese should be."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine  # noqa: E402
import x11  # noqa: E402

EXECUTABLE = None
ARTIFACTS = os.environ.get("KORVANE_TEST_ARTIFACTS")

JAPANESE_FONTS = ["meiryo.ttc", "YuGothM.ttc", "YuGothR.ttc", "msgothic.ttc"]
LATIN_FONT = "segoeui.ttf"
CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
LATIN_ONLY_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

LANGUAGE_ROW = (300, 6, 360, 28)  # the install button, "言語:" and the language box
LOG_COLUMN_X = 330


def fonts_folder():
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    return os.path.join(prefix, "drive_c", "windows", "Fonts")


def log_view_top(image_path):
    """The top row of the log view: the longest run of one colour in the window's middle
    column. It sits lower when the rows above it are taller, so it tells the font size."""
    rows = subprocess.run(["convert", image_path, "-crop", f"1x540+{LOG_COLUMN_X}+0", "+repage",
                           "txt:-"], check=True, capture_output=True, text=True).stdout
    colours = [line.split()[2] for line in rows.splitlines()[1:]]
    best_start, best_length, start = 0, 0, 0
    for y in range(1, len(colours) + 1):
        if y == len(colours) or colours[y] != colours[start]:
            if y - start > best_length:
                best_start, best_length = start, y - start
            start = y
    return best_start


class FontChainUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Whatever the prefix holds under the chain's names is kept aside until the end.
        cls.fonts = fonts_folder()
        cls.kept = tempfile.mkdtemp(prefix="korvane-fonts-")
        for name in JAPANESE_FONTS + [LATIN_FONT]:
            if os.path.lexists(os.path.join(cls.fonts, name)):
                shutil.move(os.path.join(cls.fonts, name), os.path.join(cls.kept, name))

    @classmethod
    def tearDownClass(cls):
        cls.clear_fonts()
        for name in os.listdir(cls.kept):
            shutil.move(os.path.join(cls.kept, name), os.path.join(cls.fonts, name))
        os.rmdir(cls.kept)

    @classmethod
    def clear_fonts(cls):
        for name in JAPANESE_FONTS + [LATIN_FONT]:
            path = os.path.join(cls.fonts, name)
            if os.path.lexists(path):
                os.remove(path)

    def setUp(self):
        self.assertTrue(os.environ.get("DISPLAY"), "needs a display (run under xvfb-run)")
        self.dir = tempfile.mkdtemp(prefix="korvane-wine-")
        self.exe = os.path.join(self.dir, "korvane.exe")
        shutil.copy2(EXECUTABLE, self.exe)
        self.clear_fonts()
        self.proc = None

    def tearDown(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def install(self, name, source):
        os.symlink(source, os.path.join(self.fonts, name))

    def open_window(self, language):
        """Starts korvane.exe in language, keeps a screenshot; the window id and the shot."""
        with open(os.path.join(self.dir, "config.json"), "w", encoding="utf-8") as f:
            json.dump({"language": language}, f)
        self.proc = subprocess.Popen([wine.WINE, self.exe], cwd=self.dir,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        window = x11.wait_for_window("korvane", None, timeout=60)
        time.sleep(0.5)  # the first frames
        shot = os.path.join(self.dir, "window.png")
        x11.screenshot(window, shot)
        return window, shot

    def close(self, window):
        x11.close_window(window)
        _, err = self.proc.communicate(timeout=60)
        self.assertEqual(self.proc.returncode, 0, err.decode(errors="replace"))
        # A crash in the teardown can still end with status 0 under Wine.
        self.assertEqual(wine.unexpected_crash(err), [])

    def test_each_japanese_font_in_turn(self):
        for index, name in enumerate(JAPANESE_FONTS):
            with self.subTest(font=name):
                self.clear_fonts()
                self.install(name, CJK_FONT)
                for later in JAPANESE_FONTS[index + 1:] + [LATIN_FONT]:
                    self.install(later, LATIN_ONLY_FONT)
                window, shot = self.open_window("japanese")
                read = x11.read_text(window, LANGUAGE_ROW, "jpn").replace(" ", "")
                if ARTIFACTS:
                    shutil.copy(shot, os.path.join(ARTIFACTS, f"wine-font-{name}.png"))
                self.close(window)
                self.assertIn("ツールをインストール", read)  # the install button
                self.assertIn("日本語", read)  # the language box

    def test_latin_text_from_the_system_font_without_a_japanese_one(self):
        # No font of the chain: the built-in 13 px bitmap font, and a window that still opens.
        window, shot = self.open_window("english")
        bitmap_top = log_view_top(shot)
        self.close(window)

        self.install(LATIN_FONT, LATIN_ONLY_FONT)
        window, shot = self.open_window("english")
        latin_top = log_view_top(shot)
        # Spaces aside, as for the Japanese fonts: the row is tighter since History joined it.
        read = x11.read_text(window, LANGUAGE_ROW).replace(" ", "")
        if ARTIFACTS:
            shutil.copy(shot, os.path.join(ARTIFACTS, "wine-font-segoeui.ttf.png"))
        self.close(window)
        self.assertIn("Install/updatetools", read)

        self.clear_fonts()
        self.install(JAPANESE_FONTS[0], CJK_FONT)
        window, shot = self.open_window("english")
        japanese_top = log_view_top(shot)
        self.close(window)
        # A 16 px font makes every row above the log taller than the bitmap font does.
        self.assertEqual(latin_top, japanese_top)
        self.assertGreater(latin_top, bitmap_top)


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    if ARTIFACTS:
        os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main()
