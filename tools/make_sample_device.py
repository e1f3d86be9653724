#!/usr/bin/env python3
"""Generates a sample device tree for mergebox from the templates in
data/sample_device.

    make_sample_device.py OUT --exe build/app/mergebox [--mode update|store-status]
                          [--fault NAME] [--big-mib N] [--mixed-mib N] [--small-files N]
                          [--pack NAME] [--workbench]

OUT must not exist (or be empty). It receives:

    OUT/device/              the device root: run with --root OUT/device
      mergebox/              the program's folder: the executable (and its
                             "mod" folder), the bundled skin of data/skin
                             (its UI in ovu/800_480/ui), sys_sync.txt, sync_files.ini,
                             config/tzinfo.bin, config/media.xml,
                             audio/!click.wav (the buttons' click sound),
                             content/global_cfg/global_cfg.zip, and the
                             bundled languages (English, German) and voice
                             in content/lang and content/voice
                             (make_regional_packages.py)
      storage/               the device storage: content/maps (copy group),
                             content/voices (pseudocopy group), dbver.pinfo,
                             checksum/device_checksum.md5
      windows/               the device's font folder: DejaVu Sans and Sans
                             Bold of fonts-dejavu-core, which the bundled
                             configuration names "tahoma" and "tahomabd"
      card/update/           the medium's update folder
      log/                   the program's log file
    OUT/state/               the writable folder: run with --writable OUT/state
    OUT/manifest.txt         what a run must leave, one tab-separated record
                             a line (see write_manifest)

The MD5s, fingerprints and set checksums are computed here, from the file
formats, independently of the program's code. --fault makes an error case:
bad-md5 (a medium file that does not match its .md5), no-space (a device
minimum free space the update cannot keep), no-update-folder (the medium
folder "card" without its update folder), no-medium (no "card" at all), no-sys-sync,
no-global-cfg; hostile media: fifo-content, fifo-md5, fifo-stm, fifo-dbver,
fifo-update-checksum (a named pipe in place of that medium file) and
long-name (a copy whose 251-byte name leaves no room for "_temp").

--pack NAME puts the update's content folder into the package
"card/update/NAME.update" (a zip archive) beside its side file
"NAME.update.md5" (the package's MD5 as 32 hexadecimal digits); the
program mounts it over the update folder. The checksum and version files
("meta") stay plain files: the engine reads them from the medium itself. Faults of packed updates:
pack-md5-size (a side file of 33 bytes: the digits and a line end),
pack-md5-digest (a side file with another digest) and pack-shared-file
(the voices go into a second package "NAME_more.update", which also holds
an older content/maps/europe.fbl: the first package's must win).
--workbench makes the update one without content version file (not
static), made for the device's checksum, which the medium carries; after
such an update the program cleans the medium.

A store-status medium carries an update checksum equal to the device
checksum it holds, both from an earlier state of the device.
"""

import argparse
import hashlib
import os
import random
import shutil
import stat
import sys
import zipfile

from make_click_sound import click_wav
from make_regional_packages import make_packages

# The medium file that each fifo-* fault replaces by a named pipe.
FIFO_FAULTS = {
    "fifo-content": "content/maps/europe.fbl",
    "fifo-md5": "content/maps/europe.fbl.md5",
    "fifo-stm": "content/maps/europe.fbl.stm",
    "fifo-dbver": "meta/dbver.pinfo",
    "fifo-update-checksum": "meta/update_checksum.md5",
}
PACK_FAULTS = ("pack-md5-size", "pack-md5-digest", "pack-shared-file")
FAULTS = ("bad-md5", "no-space", "no-update-folder", "no-medium", "no-sys-sync", "no-global-cfg",
          "long-name") + tuple(FIFO_FAULTS) + PACK_FAULTS
# The longest name most file systems take is 255 bytes; with ".md5" and
# ".stm" this one just fits on the medium.
LONG_NAME = "n" * 247 + ".fbl"
DEVICE_DBVER = b"EUROPE;v10.2;100"
MEDIUM_DBVER = b"EUROPE;v11.0;101"
MIB = 1024 * 1024
PIECE = 16 * MIB


def md5(data):
    return hashlib.md5(data).digest()


def hexdigest(digest):
    return digest.hex().upper()


def xor_into(total, digest):
    return bytes(a ^ b for a, b in zip(total, digest))


def fingerprint(size):
    """The fingerprint text of a pseudocopy file without content headers."""
    return ("purpose = shadow\nsize = %u\ncontent_id = 0\nheader_id = 0\ntimestamp = 0" % (size & 0xFFFFFFFF)).encode()


class Tree:
    def __init__(self, out, rng):
        self.device = os.path.join(out, "device")
        self.rng = rng
        self.records = []

    def path(self, rel):
        return os.path.join(self.device, *rel.split("/"))

    def write(self, rel, data):
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return data

    def content(self, size):
        """size random bytes, made in pieces: one call for a whole large
        file overflows the generator."""
        return b"".join(self.pieces(size))

    def pieces(self, size):
        """size random bytes in pieces of at most PIECE bytes."""
        while size > 0:
            n = min(size, PIECE)
            yield self.rng.randbytes(n) if hasattr(self.rng, "randbytes") else os.urandom(n)
            size -= n

    def write_random(self, rel, size):
        """A file of size random bytes, written piece by piece so that a
        file of any size fits in memory; returns its MD5 digest."""
        full = self.path(rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        digest = hashlib.md5()
        with open(full, "wb") as f:
            for piece in self.pieces(size):
                f.write(piece)
                digest.update(piece)
        return digest.digest()


def copy_program(program, exe):
    os.makedirs(program, exist_ok=True)
    target = os.path.join(program, "mergebox")
    shutil.copy2(exe, target)
    os.chmod(target, os.stat(target).st_mode | stat.S_IXUSR)
    modules = os.path.join(os.path.dirname(os.path.abspath(exe)), "mod")
    if os.path.isdir(modules):
        shutil.copytree(modules, os.path.join(program, "mod"))


def make_global_cfg(templates, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    source = os.path.join(templates, "global_cfg")
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        for folder, _, names in sorted(os.walk(source)):
            for name in sorted(names):
                full = os.path.join(folder, name)
                archive.write(full, os.path.relpath(full, source).replace(os.sep, "/"))


# The fonts of Debian's fonts-dejavu-core (tools/install-deps).
DEJAVU_FOLDER = "/usr/share/fonts/truetype/dejavu"


def make_device(tree, big_mib, workbench):
    """The device before the update: returns the device checksum. The
    checksum of a device whose status says it keeps ".md5" files (that of
    a workbench update) takes the digest each ".md5" file names as well."""
    maps = "storage/content/maps"
    voices = "storage/content/voices"
    checksum = bytes(16)
    with_md5 = bytes(16)
    old = {}
    for rel, size in (("europe.fbl", 20000), ("roads/italy.fbl", 9000), ("old.fbl", 5000), ("keep.fbl", 3000)):
        data = tree.write(maps + "/" + rel, tree.content(size))
        digest = md5(data)
        tree.write(maps + "/" + rel + ".md5", hexdigest(digest).encode())
        checksum = xor_into(checksum, digest)
        # The content and the digest its ".md5" names cancel out: with_md5
        # keeps neither.
        old[maps + "/" + rel] = digest
    for index in range(big_mib and 4 or 0):
        rel = "%s/big/big%d.fbl" % (maps, index)
        data = tree.write(rel, tree.content(1024 + index))
        digest = md5(data)
        tree.write(rel + ".md5", hexdigest(digest).encode())
        checksum = xor_into(checksum, digest)
        old[rel] = digest
    for rel, size in (("anna.vcx", 7000), ("bob.vcx", 11000)):
        data = tree.write(voices + "/" + rel, tree.content(size))
        checksum = xor_into(checksum, md5(fingerprint(len(data))))
        with_md5 = xor_into(with_md5, md5(fingerprint(len(data))))
        old[voices + "/" + rel] = md5(data)
    for font in ("DejaVuSans.ttf", "DejaVuSans-Bold.ttf"):
        with open(os.path.join(DEJAVU_FOLDER, font), "rb") as f:
            tree.write("windows/" + font, f.read())
    tree.write("storage/dbver.pinfo", DEVICE_DBVER)
    if workbench:
        checksum = with_md5
    tree.write("storage/checksum/device_checksum.md5", hexdigest(checksum).encode())
    return checksum, old


def make_update(tree, old, big_mib, mixed_mib, small_files, fault, workbench, device_checksum):
    """The update on the medium; returns the manifest records."""
    root = "card/update"
    records = []
    update_sum = bytes(16)

    def instruction(medium_rel, text):
        nonlocal update_sum
        data = text if isinstance(text, bytes) else text.encode()
        tree.write(medium_rel + ".stm", data)
        update_sum = xor_into(update_sum, md5(data))

    def copy(group_device, group_medium, rel, data=None, size=0):
        """Copies data, or size random bytes made while they are written."""
        nonlocal update_sum
        medium_rel = "%s/%s/%s" % (root, group_medium, rel)
        device_rel = "%s/%s" % (group_device, rel)
        if data is None:
            digest = tree.write_random(medium_rel, size)
        else:
            tree.write(medium_rel, data)
            digest = md5(data)
        tree.write(medium_rel + ".md5", hexdigest(digest).encode())
        update_sum = xor_into(update_sum, digest)
        instruction(medium_rel, "purpose = copy\n")
        old_digest = old.get(device_rel)
        records.append(("copy", device_rel, old_digest.hex() if old_digest else "-", digest.hex(), medium_rel))
        # Both groups copy the ".md5" file along (copy_md5 is on by default).
        md5_rel = device_rel + ".md5"
        old_md5 = tree.path(md5_rel)
        old_md5_digest = md5(open(old_md5, "rb").read()).hex() if os.path.exists(old_md5) else "-"
        records.append(("copy", md5_rel, old_md5_digest, md5(hexdigest(digest).encode()).hex(), medium_rel + ".md5"))

    maps, voices = "storage/content/maps", "storage/content/voices"
    copy(maps, "content/maps", "europe.fbl", tree.content(24000))
    copy(maps, "content/maps", "roads/italy.fbl", tree.content(12000))
    copy(maps, "content/maps", "new.fbl", tree.content(30000))
    instruction(root + "/content/maps/old.fbl", "purpose = delete\n")
    records.append(("delete", maps + "/old.fbl", old[maps + "/old.fbl"].hex()))
    records.append(("shadow", maps + "/keep.fbl", old[maps + "/keep.fbl"].hex()))
    anna = tree.path(voices + "/anna.vcx")
    instruction(root + "/content/voices/anna.vcx", fingerprint(os.path.getsize(anna)))
    records.append(("shadow", voices + "/anna.vcx", old[voices + "/anna.vcx"].hex()))
    copy(voices, "content/voices", "bob.vcx", tree.content(15000))
    if fault == "long-name":
        copy(maps, "content/maps", LONG_NAME, tree.content(1000))
    for index in range(big_mib and 4 or 0):
        copy(maps, "content/maps", "big/big%d.fbl" % index, size=big_mib * MIB // 4)
    if mixed_mib:
        # Mixed sizes: many small files, some medium ones and a few large.
        budget = mixed_mib * MIB
        sizes = []
        while budget > 0:
            kind = tree.rng.random()
            size = tree.rng.randint(1, 64 * 1024) if kind < 0.6 else (
                tree.rng.randint(256 * 1024, 4 * MIB) if kind < 0.95 else tree.rng.randint(8 * MIB, 12 * MIB))
            size = min(size, budget)
            sizes.append(size)
            budget -= size
        for index, size in enumerate(sizes):
            copy(maps, "content/maps", "mixed/m%04d/f%05d.fbl" % (index // 100, index), size=size)
    for index in range(small_files):
        # Many small files, 100 to a folder.
        size = tree.rng.randint(4 * 1024, 64 * 1024)
        copy(maps, "content/maps", "small/s%04d/f%05d.fbl" % (index // 100, index), size=size)
    if workbench:
        tree.write(root + "/meta/device_checksum.md5", hexdigest(device_checksum).encode())
    else:
        tree.write(root + "/meta/dbver.pinfo", MEDIUM_DBVER)
    tree.write(root + "/meta/update_checksum.md5", hexdigest(update_sum).encode())
    if fault == "bad-md5":
        europe = tree.path(root + "/content/maps/europe.fbl")
        with open(europe, "r+b") as f:
            first = f.read(1)
            f.seek(0)
            f.write(bytes([first[0] ^ 0xFF]))
    if fault in FIFO_FAULTS:
        pipe = tree.path(root + "/" + FIFO_FAULTS[fault])
        os.remove(pipe)
        os.mkfifo(pipe)
    return records


def make_store_status_medium(tree):
    """The medium of a store-status run: a stale group file, a user's
    file outside the group folders, and equal update and device checksums
    of an earlier state (nothing to update)."""
    root = "card/update"
    tree.write(root + "/content/maps/stale.fbl", b"stale content")
    keep = tree.write(root + "/notes/keep.txt", b"the user's own notes\n")
    earlier = hexdigest(md5(b"an earlier state of the device")).encode()
    tree.write(root + "/meta/update_checksum.md5", earlier)
    tree.write(root + "/meta/device_checksum.md5", earlier)
    records = [("medium_keep", root + "/notes/keep.txt", md5(keep).hex()),
               ("medium_gone", root + "/content/maps/stale.fbl")]
    maps, voices = "storage/content/maps", "storage/content/voices"
    for folder in (maps, voices):
        for current, _, files in os.walk(tree.path(folder)):
            for name in sorted(files):
                full = os.path.join(current, name)
                rel = os.path.relpath(full, tree.path(folder)).replace(os.sep, "/")
                group = "content/maps" if folder == maps else "content/voices"
                data = open(full, "rb").read()
                if folder == maps:
                    records.append(("medium_file", "%s/%s/%s" % (root, group, rel), md5(data).hex()))
                else:
                    records.append(("medium_file", "%s/%s/%s.stm" % (root, group, rel),
                                    md5(fingerprint(len(data))).hex()))
    return records


def zip_folder(root, target, prefix):
    """Stores every file of the folder root/prefix in the zip archive
    target by its path relative to root."""
    with zipfile.ZipFile(target, "a" if os.path.exists(target) else "w", zipfile.ZIP_STORED) as archive:
        for current, dirs, names in os.walk(os.path.join(root, prefix)):
            dirs.sort()
            for name in sorted(names):
                full = os.path.join(current, name)
                archive.write(full, os.path.relpath(full, root).replace(os.sep, "/"))


def pack_update(tree, name, fault, old_europe):
    """Moves the update's content folder into the package NAME.update with
    its side file (see --pack)."""
    root = tree.path("card/update")
    package = os.path.join(root, name + ".update")
    packages = [package]
    if fault == "pack-shared-file":
        more = os.path.join(root, name + "_more.update")
        zip_folder(root, package, "content/maps")
        zip_folder(root, more, "content/voices")
        with zipfile.ZipFile(more, "a", zipfile.ZIP_STORED) as archive:
            archive.writestr("content/maps/europe.fbl", old_europe)
            archive.writestr("content/maps/europe.fbl.md5", hexdigest(md5(old_europe)))
        packages.append(more)
    else:
        zip_folder(root, package, "content")
    shutil.rmtree(os.path.join(root, "content"))
    for path in packages:
        digest = hexdigest(md5(open(path, "rb").read())).encode()
        if fault == "pack-md5-size":
            digest += b"\n"
        elif fault == "pack-md5-digest":
            digest = hexdigest(md5(digest)).encode()
        with open(path + ".md5", "wb") as f:
            f.write(digest)


def device_files(tree):
    """Every file below storage/ with its MD5, for the checks that nothing
    else changed."""
    records = []
    base = tree.path("storage")
    for current, _, files in sorted(os.walk(base)):
        for name in sorted(files):
            full = os.path.join(current, name)
            rel = os.path.relpath(full, tree.device).replace(os.sep, "/")
            records.append(("device_file", rel, md5(open(full, "rb").read()).hex()))
    return records


def write_manifest(path, records):
    """Records, one a line, fields separated by tabs:
    copy PATH OLD NEW MEDIUM   the update replaces (or adds, OLD "-") PATH
    delete PATH OLD            the update removes PATH
    shadow PATH MD5            the update leaves PATH as it is
    device_file PATH MD5       a device file before the run
    device_checksum HEX        the device checksum of the device as generated
    medium_file PATH MD5       storing the status leaves PATH on the medium
    medium_keep PATH MD5       a user's file on the medium that must survive
    medium_gone PATH           a stale group file that storing the status removes
    Paths are relative to the device root, with "/"; MD5s in lower-case hex."""
    with open(path, "w") as f:
        for record in records:
            f.write("\t".join(record) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--exe", required=True, help="the built mergebox executable")
    parser.add_argument("--mode", choices=("update", "store-status"), default="update")
    parser.add_argument("--fault", choices=FAULTS)
    parser.add_argument("--big-mib", type=int, default=0, help="MiB of large files the update copies")
    parser.add_argument("--mixed-mib", type=int, default=0, help="MiB of files of mixed sizes the update copies")
    parser.add_argument("--small-files", type=int, default=0, help="number of files of 4 to 64 KiB the update copies")
    parser.add_argument("--seed", type=int, default=36)
    parser.add_argument("--pack", metavar="NAME", help="pack the update into the package NAME.update")
    parser.add_argument("--workbench", action="store_true", help="an update without content version file")
    args = parser.parse_args()
    if (args.pack or args.workbench) and args.mode != "update":
        parser.error("--pack and --workbench make updates")
    if args.fault in PACK_FAULTS and not args.pack:
        parser.error("--fault %s needs --pack" % args.fault)
    if args.pack and (not args.pack.replace("_", "").replace("-", "").isalnum()):
        parser.error("--pack takes a plain name")

    templates = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "sample_device")
    if os.path.exists(args.out) and os.listdir(args.out):
        sys.exit("make_sample_device: %s exists and is not empty" % args.out)
    if not os.path.isfile(args.exe):
        sys.exit("make_sample_device: no executable at %s" % args.exe)
    os.makedirs(args.out, exist_ok=True)
    tree = Tree(os.path.abspath(args.out), random.Random(args.seed))

    program = tree.path("mergebox")
    copy_program(program, args.exe)
    shutil.copytree(os.path.join(templates, "..", "skin"), program, dirs_exist_ok=True)
    if args.fault != "no-sys-sync":
        text = open(os.path.join(templates, "sys_sync.txt"), "rb").read()
        if args.fault == "no-space":
            text = text.replace(b"space_checking_path = \\storage\n",
                                b"space_checking_path = \\storage\nspace_checking_path_min_kb = 1099511627776\n")
        tree.write("mergebox/sys_sync.txt", text)
    shutil.copy(os.path.join(templates, "sync_files.ini"), os.path.join(program, "sync_files.ini"))
    os.makedirs(os.path.join(program, "config"), exist_ok=True)
    shutil.copy(os.path.join(templates, "config", "tzinfo.bin"), os.path.join(program, "config", "tzinfo.bin"))
    shutil.copy(os.path.join(templates, "config", "media.xml"), os.path.join(program, "config", "media.xml"))
    # The effect "effects.ui.button" of media.xml plays "click" as "audio\!click.wav".
    tree.write("mergebox/audio/!click.wav", click_wav())
    if args.fault != "no-global-cfg":
        make_global_cfg(templates, os.path.join(program, "content", "global_cfg", "global_cfg.zip"))
    make_packages(os.path.join(program, "content"))
    os.makedirs(tree.path("log"), exist_ok=True)
    os.makedirs(os.path.join(args.out, "state"), mode=0o700, exist_ok=True)

    checksum, old = make_device(tree, args.big_mib, args.workbench)
    if args.fault != "no-medium":
        os.makedirs(tree.path("card"), exist_ok=True)
    records = []
    if args.fault not in ("no-update-folder", "no-medium"):
        if args.mode == "update":
            old_europe = open(tree.path("storage/content/maps/europe.fbl"), "rb").read()
            records = make_update(tree, old, args.big_mib, args.mixed_mib, args.small_files, args.fault,
                                  args.workbench, checksum)
            if args.pack:
                pack_update(tree, args.pack, args.fault, old_europe)
        else:
            records = make_store_status_medium(tree)
    records.append(("device_checksum", hexdigest(checksum)))
    write_manifest(os.path.join(args.out, "manifest.txt"), records + device_files(tree))


if __name__ == "__main__":
    main()
