#!/usr/bin/env python3
"""Writes the UDF reader's fuzz seeds, which the unit tests read too.

Usage: make_udf_seeds.py IMAGE OUTDIR

IMAGE is a DVD-Video image made by genisoimage -dvd-video -udf (the
fixtures' disc.iso). Each seed is a sparse image: only the sectors that hold
UDF descriptors, with their trailing zeros dropped, so a seed is a few KB
where the image is megabytes. The format, as udf_fuzzer.cpp reads it:

    byte 0      flags: bit 0 asks the reader to correct every tag's
                checksum and CRC first, so mutations reach past them
    bytes 1-4   the image's size in sectors, little-endian
    then        records up to the end: sector (4 bytes LE), length (2 bytes
                LE, at most 2048), that many bytes from the sector's start

Beside the real image's own seed, each damage case changes a few fields and
writes the tags right again, so the reader meets the damage itself and not a
bad checksum in front of it. Every seed but those whose case is a bad tag
sets flag bit 0, so the fuzzer's mutations of descriptors' bodies reach the
fields and not just the CRC check.
"""

import struct
import sys
from pathlib import Path

SECTOR = 2048
ANCHOR = 256
FE, EFE, FID, AED = 261, 266, 257, 258


def crc_itu(data):
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


def tag_sound(b):
    return (sum(b[0:4]) + sum(b[5:16])) & 0xFF == b[4]


def retag(b, at=0, length=None):
    """Writes the checksum and CRC of the descriptor at b[at:]."""
    if length is None:
        length = struct.unpack_from("<H", b, at + 10)[0] + 16
    crc_len = length - 16
    struct.pack_into("<HH", b, at + 8, crc_itu(b[at + 16:at + 16 + crc_len]), crc_len)
    b[at + 4] = (sum(b[at:at + 4]) + sum(b[at + 5:at + 16])) & 0xFF


def u16(b, at):
    return struct.unpack_from("<H", b, at)[0]


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


class Image:
    def __init__(self, path):
        data = Path(path).read_bytes()
        self.size = len(data) // SECTOR
        self.sectors = {}
        for s in range(self.size):
            b = bytearray(data[s * SECTOR:(s + 1) * SECTOR])
            tid = u16(b, 0)
            if (1 <= tid <= 9 or 256 <= tid <= 266) and tag_sound(b):
                # Of genisoimage's many anchor copies at the end, the last one.
                if tid == 2 and s not in (ANCHOR, self.size - 1):
                    continue
                self.sectors[s] = b
        self.flags = 1
        main = u32(self.sectors[ANCHOR], 20)
        self.vds = [s for s in range(main, main + 16) if s in self.sectors]
        pd = next(self.sectors[s] for s in self.vds if u16(self.sectors[s], 0) == 5)
        self.start = u32(pd, 188)
        self.partition_length = u32(pd, 192)
        fsd = self.block(0)
        self.root = u32(fsd, 404)
        self.root_fids = self.extent_block(self.root)
        self.videots = self.fid(self.root_fids, "VIDEO_TS")
        self.videots_fids = self.extent_block(self.videots)

    def block(self, n):
        return self.sectors[self.start + n]

    def extent_block(self, fe_block):
        fe = self.block(fe_block)
        return u32(fe, 176 + u32(fe, 168) + 4)

    def fids(self, folder_block):
        """(offset, name, icb block) of each file identifier in a folder block."""
        b = self.block(folder_block)
        pos, out = 0, []
        while pos + 38 <= len(b) and u16(b, pos) == FID:
            liu, lfi = u16(b, pos + 36), b[pos + 19]
            name = b[pos + 38 + liu + 1:pos + 38 + liu + lfi].decode("latin-1")
            out.append((pos, name, u32(b, pos + 24)))
            pos += (38 + liu + lfi + 3) // 4 * 4
        return out

    def fid(self, folder_block, name):
        return next(icb for _, n, icb in self.fids(folder_block) if n == name)

    def fid_offset(self, folder_block, name):
        return next(pos for pos, n, _ in self.fids(folder_block) if n == name)

    def file(self, name):
        return self.fid(self.videots_fids, name)

    def write(self, path):
        out = bytearray([self.flags]) + struct.pack("<I", self.size)
        for s in sorted(self.sectors):
            b = bytes(self.sectors[s]).rstrip(b"\0")
            out += struct.pack("<IH", s, len(b)) + b
        Path(path).write_bytes(out)


def fid_retag(img, folder_block, offset):
    b = img.block(folder_block)
    length = (38 + u16(b, offset + 36) + b[offset + 19] + 3) // 4 * 4
    retag(b, offset, length)


def set_fe(img, block, at, fmt, value):
    b = img.block(block)
    struct.pack_into(fmt, b, at, value)
    retag(b)


def rebuild_fids(img, folder_block, entries):
    """Writes a folder block's identifiers anew: (characteristics, name bytes
    with their compression byte, icb block); updates the folder's size."""
    b = img.block(folder_block)
    b[:] = bytes(SECTOR)
    pos = 0
    for chars, ident, icb in entries:
        length = (38 + len(ident) + 3) // 4 * 4
        struct.pack_into("<HHBBHHHI", b, pos, FID, 2, 0, 0, 1, 0, 0, folder_block)
        struct.pack_into("<HBB", b, pos + 16, 1, chars, len(ident))
        struct.pack_into("<IIH", b, pos + 20, SECTOR, icb, 0)
        b[pos + 38:pos + 38 + len(ident)] = ident
        retag(b, pos, length)
        pos += length
    return pos


def damage_cases(img0):
    """name -> function that damages a fresh Image (like img0) in place."""
    cases = {}

    def case(fn):
        cases[fn.__name__] = fn
        return fn

    @case
    def good(img):
        pass

    @case
    def anchor_at_end_only(img):
        del img.sectors[ANCHOR]

    @case
    def anchor_damaged(img):
        img.flags = 0
        img.sectors[ANCHOR][4] ^= 0xFF
        del img.sectors[img.size - 1]

    lvd_main = next(s for s in img0.vds if u16(img0.sectors[s], 0) == 6)
    lvd_reserve = lvd_main + (u32(img0.sectors[ANCHOR], 28) - u32(img0.sectors[ANCHOR], 20))

    @case
    def main_sequence_damaged(img):
        img.flags = 0
        img.sectors[lvd_main][300] ^= 0xFF  # CRC now wrong

    @case
    def both_sequences_damaged(img):
        img.flags = 0
        img.sectors[lvd_main][300] ^= 0xFF
        img.sectors[lvd_reserve][300] ^= 0xFF

    def both_lvds(img, at, fmt, value):
        for s in (lvd_main, lvd_reserve):
            struct.pack_into(fmt, img.sectors[s], at, value)
            retag(img.sectors[s])

    @case
    def block_size_4096(img):
        both_lvds(img, 212, "<I", 4096)

    @case
    def map_table_past_block(img):
        both_lvds(img, 264, "<I", 0xFFFF)

    @case
    def partition_map_type_2(img):
        both_lvds(img, 440, "<B", 2)

    @case
    def partition_map_length_4(img):
        both_lvds(img, 441, "<B", 4)

    @case
    def partition_missing(img):
        for s in list(img.sectors):
            if u16(img.sectors[s], 0) == 5:
                struct.pack_into("<H", img.sectors[s], 22, 7)
                retag(img.sectors[s])

    @case
    def file_set_wrong_location(img):
        set_fe(img, 0, 12, "<I", 5)

    @case
    def root_huge_ea(img):
        set_fe(img, img.root, 168, "<I", 0xFFFFFFF0)

    @case
    def videots_ad_past_block(img):
        set_fe(img, img.videots, 172, "<I", 1900)

    @case
    def videots_claims_a_terabyte(img):
        set_fe(img, img.videots, 56, "<Q", 1 << 40)

    @case
    def ifo_huge_ea(img):
        set_fe(img, img.file("VTS_01_0.IFO"), 168, "<I", 0x7FFFFFFF)

    @case
    def fid_name_past_end(img):
        pos = img.fids(img.videots_fids)[-1][0]
        b = img.block(img.videots_fids)
        b[pos + 19] = 255
        retag(b, pos, 40)

    @case
    def fid_huge_implementation_use(img):
        pos = img.fid_offset(img.videots_fids, "VTS_01_1.VOB")
        b = img.block(img.videots_fids)
        struct.pack_into("<H", b, pos + 36, 0xFFFF)
        retag(b, pos, 40)

    @case
    def fid_bad_tag(img):
        img.flags = 0
        pos = img.fid_offset(img.videots_fids, "VIDEO_TS.IFO")
        img.block(img.videots_fids)[pos + 4] ^= 0x55

    @case
    def videots_is_root(img):
        b = img.block(img.root_fids)
        pos = img.fid_offset(img.root_fids, "VIDEO_TS")
        struct.pack_into("<I", b, pos + 24, img.root)
        fid_retag(img, img.root_fids, pos)

    @case
    def file_is_its_folder(img):
        b = img.block(img.videots_fids)
        pos = img.fid_offset(img.videots_fids, "VTS_02_1.VOB")
        struct.pack_into("<I", b, pos + 24, img.videots)
        fid_retag(img, img.videots_fids, pos)

    @case
    def extent_outside_partition(img):
        set_fe(img, img.file("VTS_01_1.VOB"), 180, "<I", 0x7FFFFFF0)

    @case
    def truncated_in_metadata(img):
        img.size = img.start + img.root

    @case
    def truncated(img):
        # Cut one sector into VTS_01_0.IFO: the menus' files stay whole.
        ifo = img.block(img.file("VTS_01_0.IFO"))
        img.size = img.start + u32(ifo, 180) + 1

    @case
    def descriptor_chain_circle(img):
        # The VOB's extent continues in an allocation extent that continues
        # in itself.
        aed_block = img.partition_length - 1
        aed = bytearray(SECTOR)
        struct.pack_into("<HHBBHHHI", aed, 0, AED, 2, 0, 0, 1, 0, 0, aed_block)
        struct.pack_into("<II", aed, 16, 0, 8)
        struct.pack_into("<II", aed, 24, (3 << 30) | SECTOR, aed_block)
        retag(aed, 0, 32)
        img.sectors[img.start + aed_block] = aed
        block = img.file("VTS_01_1.VOB")
        fe = img.block(block)
        struct.pack_into("<II", fe, 176, (3 << 30) | SECTOR, aed_block)
        retag(fe)

    # Sound variants the reader must read as the original.
    @case
    def videots_embedded(img):
        fe = img.block(img.videots)
        folder = bytes(img.block(img.videots_fids)[:u32(fe, 56)])
        struct.pack_into("<H", fe, 34, (u16(fe, 34) & ~7) | 3)
        struct.pack_into("<I", fe, 172, len(folder))
        fe[176:176 + len(folder)] = folder
        struct.pack_into("<H", fe, 10, 176 + len(folder) - 16)
        retag(fe)
        del img.sectors[img.start + img.videots_fids]

    @case
    def long_ads(img):
        fe = img.block(img.file("VTS_01_1.VOB"))
        length, block = u32(fe, 176), u32(fe, 180)
        struct.pack_into("<H", fe, 34, (u16(fe, 34) & ~7) | 1)
        struct.pack_into("<I", fe, 172, 16)
        struct.pack_into("<IIH6x", fe, 176, length, block, 0)
        struct.pack_into("<H", fe, 10, 176 + 16 - 16)
        retag(fe)

    @case
    def extended_entry(img):
        fe = img.block(img.file("VTS_01_1.VOB"))
        efe = bytearray(SECTOR)
        efe[0:56] = fe[0:56]
        struct.pack_into("<H", efe, 0, EFE)
        struct.pack_into("<QQQ", efe, 56, u32(fe, 56), u32(fe, 56), u32(fe, 64))
        struct.pack_into("<II", efe, 208, 0, 8)
        efe[216:224] = fe[176:184]
        struct.pack_into("<H", efe, 10, 224 - 16)
        retag(efe)
        fe[:] = efe

    def split_first_vob(img, gap):
        """VTS_01_1.VOB's one extent as two, the second starting gap blocks
        after the first four."""
        fe = img.block(img.file("VTS_01_1.VOB"))
        length, block = u32(fe, 176), u32(fe, 180)
        struct.pack_into("<IIII", fe, 176, 4 * SECTOR, block, length - 4 * SECTOR, block + 4 + gap)
        struct.pack_into("<I", fe, 172, 16)
        struct.pack_into("<H", fe, 10, 176 + 16 - 16)
        retag(fe)

    @case
    def two_adjacent_extents(img):
        split_first_vob(img, 0)

    @case
    def two_extents_apart(img):
        split_first_vob(img, 1)

    @case
    def names_16_bit(img):
        entries = []
        for pos, name, icb in img.fids(img.root_fids):
            b = img.block(img.root_fids)
            ident = bytes([16]) + name.encode("utf-16-be") if name else b""
            entries.append((b[pos + 18], ident, icb))
        size = rebuild_fids(img, img.root_fids, entries)
        set_fe(img, img.root, 56, "<Q", size)
        fe = img.block(img.root)
        struct.pack_into("<I", fe, 176, size)
        retag(fe)

    return cases


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: make_udf_seeds.py IMAGE OUTDIR")
    iso, outdir = sys.argv[1], Path(sys.argv[2])
    outdir.mkdir(parents=True, exist_ok=True)
    img0 = Image(iso)
    for name, damage in damage_cases(img0).items():
        img = Image(iso)
        damage(img)
        img.write(outdir / name)
    print(f"make_udf_seeds: {len(list(outdir.iterdir()))} seeds in {outdir}")
