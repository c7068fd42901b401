"""Release files shaped like the Windows ones that korvane installs from, made at run time:
yt-dlp.exe with yt-dlp's SHA2-256SUMS, Deno's ZIP (deno.exe at its root) with the PowerShell
checksum file published beside it, and FFmpeg's essentials ZIP (the executables in bin/ under a
versioned top folder, beside docs and presets) with its bare hash."""
import hashlib
import io
import os
import zipfile

DENO_ZIP = "deno-x86_64-pc-windows-msvc.zip"
FFMPEG_ZIP = "ffmpeg-release-essentials.zip"
FFMPEG_FOLDER = "ffmpeg-7.1.1-essentials_build"
TOOLS = ("yt-dlp.exe", "deno.exe", "ffmpeg.exe", "ffprobe.exe")


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def program_bytes(seed, size, packed=1.0):
    """size bytes that start like a Windows program and differ from seed to seed. packed is
    about the share that Deflate cannot shrink (an executable's is about 0.4): that much of
    each kilobyte is noise, the rest zeros."""
    noise = hashlib.shake_256(seed.encode()).digest(min(size, 1 << 20) + 1024)
    kept = max(1, min(1024, int(1024 * packed)))
    chunks = [b"MZ"]
    for i in range(-(-size // 1024)):
        at = (i * 977) % (len(noise) - 1024)  # a prime step: no two kilobytes alike nearby
        chunks.append(noise[at:at + kept] + bytes(1024 - kept))
    return b"".join(chunks)[:size]


def zip_of(members, level=6):
    """A ZIP of (name, bytes) members with Deflate, as the releases use; a name ending in / is
    a folder."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=level) as archive:
        for name, data in members:
            archive.writestr(name, data)
    return out.getvalue()


def assets(tools, ffplay=b"MZ ffplay", level=6):
    """The three release files that hold tools (file name to bytes)."""
    top = FFMPEG_FOLDER + "/"
    return {
        "yt-dlp.exe": tools["yt-dlp.exe"],
        DENO_ZIP: zip_of([("deno.exe", tools["deno.exe"])], level),
        FFMPEG_ZIP: zip_of([
            (top, b""), (top + "bin/", b""),
            (top + "bin/ffmpeg.exe", tools["ffmpeg.exe"]),
            (top + "bin/ffplay.exe", ffplay),
            (top + "bin/ffprobe.exe", tools["ffprobe.exe"]),
            (top + "doc/", b""), (top + "doc/ffmpeg.html", b"<html>ffmpeg</html>\n"),
            (top + "presets/", b""), (top + "presets/libvpx-720p.ffpreset", b"g=120\n"),
            (top + "LICENSE", b"GNU GENERAL PUBLIC LICENSE\n"),
            (top + "README.txt", b"FFmpeg essentials build\n"),
        ], level),
    }


def checksum_files(files):
    """The checksum files published with files (from assets()), in each project's form."""
    others = [(sha256(b"yt-dlp"), "yt-dlp"), (sha256(b"yt-dlp_linux"), "yt-dlp_linux"),
              (sha256(b"yt-dlp.tar.gz"), "yt-dlp.tar.gz")]
    others.insert(1, (sha256(files["yt-dlp.exe"]), "yt-dlp.exe"))
    return {
        "SHA2-256SUMS": "".join(f"{digest}  {name}\n" for digest, name in others).encode(),
        # PowerShell's Get-FileHash | Format-List.
        DENO_ZIP + ".sha256sum": (
            "\r\nAlgorithm : SHA256\r\n"
            f"Hash      : {sha256(files[DENO_ZIP]).upper()}\r\n"
            f"Path      : D:\\a\\deno\\deno\\target\\release\\{DENO_ZIP}\r\n\r\n\r\n").encode(),
        FFMPEG_ZIP + ".sha256": sha256(files[FFMPEG_ZIP]).encode(),
    }


def publish(folder, files):
    """Writes files (name to bytes) into folder, each whole or not at all."""
    for name, data in files.items():
        path = os.path.join(folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
