// Builds disc images for the tests: DFS catalogues, file data, single- and
// double-sided images, saved to files.
//
// A side is a flat array of tracks × 10 sectors × 256 bytes. The catalogue
// written by Side::WriteCatalogue fills sectors 0 and 1 of track 0 the way the
// disc filing system lays them out:
//
//   sector 0  bytes 0-7        title, characters 1-8 (padded with spaces)
//             bytes 8+8i..14+8i  name of file i, 7 characters padded with spaces
//             byte  15+8i      directory character, bit 7 set when locked
//   sector 1  bytes 0-3        title, characters 9-12
//             byte  4          cycle number
//             byte  5          8 × number of files
//             byte  6          bits 4-5 boot option, bits 0-1 total sectors b9-8
//             byte  7          total sectors b7-0
//             bytes 8+8i,9+8i    load address b15-0 of file i (low byte first)
//             bytes 10+8i,11+8i  exec address b15-0
//             bytes 12+8i,13+8i  length b15-0
//             byte  14+8i      bits 6-7 exec b17-16, 4-5 length b17-16,
//                              2-3 load b17-16, 0-1 start sector b9-8
//             byte  15+8i      start sector b7-0
//
// Entries are written in the order of Catalogue::files (the filing system
// keeps them by descending start sector; Catalogue::Add does the same), at
// most 31. Each file's data is copied from the start of its start sector
// (sector n of the side = track n / 10, sector n % 10); data past the end of
// the side is dropped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace disc_builder {

constexpr int kSectorSize = 256;
constexpr int kSectorsPerTrack = 10;
constexpr int kTrackSize = kSectorSize * kSectorsPerTrack;

struct File {
    std::string name;            // up to 7 characters
    char directory = '$';
    bool locked = false;
    uint32_t load = 0;           // 18 bits kept
    uint32_t exec = 0;           // 18 bits kept
    std::vector<uint8_t> data;   // its size is the file's length (18 bits kept)
    int start_sector = 2;        // 10 bits kept
};

struct Catalogue {
    std::string title;           // up to 12 characters
    uint8_t cycle = 0;
    int boot_option = 0;         // 0-3
    int total_sectors = 800;     // 10 bits kept
    std::vector<File> files;     // in catalogue order

    // Places a file in the first free sector after the files already there
    // and lists it first, keeping the start sectors descending.
    File& Add(const std::string& name, std::vector<uint8_t> data, uint32_t load = 0x1900,
              uint32_t exec = 0x8023, char directory = '$')
    {
        int next = 2;
        for (const File& f : files)
            next = std::max(next, f.start_sector + static_cast<int>((f.data.size() + kSectorSize - 1) / kSectorSize));
        File file;
        file.name = name;
        file.directory = directory;
        file.load = load;
        file.exec = exec;
        file.data = std::move(data);
        file.start_sector = next;
        files.insert(files.begin(), std::move(file));
        return files.front();
    }
};

class Side {
public:
    explicit Side(int tracks = 80) : tracks_(tracks), bytes_(static_cast<size_t>(tracks) * kTrackSize, 0) {}

    int tracks() const { return tracks_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Sector s of track t (no bounds check beyond the side's size).
    uint8_t* Sector(int track, int sector)
    {
        return bytes_.data() + static_cast<size_t>(track * kSectorsPerTrack + sector) * kSectorSize;
    }
    const uint8_t* Sector(int track, int sector) const
    {
        return bytes_.data() + static_cast<size_t>(track * kSectorsPerTrack + sector) * kSectorSize;
    }

    // Every byte a different function of its place and the seed, so that a
    // sector landing in the wrong place is seen.
    void FillPattern(uint8_t seed)
    {
        for (size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8) ^ (i >> 13) ^ seed);
    }

    void WriteCatalogue(const Catalogue& c)
    {
        uint8_t* names = Sector(0, 0);
        uint8_t* info = Sector(0, 1);
        std::fill(names, names + kSectorSize, 0);
        std::fill(info, info + kSectorSize, 0);

        std::string title = c.title.substr(0, 12);
        title.resize(12, ' ');
        std::copy_n(title.begin(), 8, names);
        std::copy_n(title.begin() + 8, 4, info);
        info[4] = c.cycle;
        int count = std::min(static_cast<int>(c.files.size()), 31);
        info[5] = static_cast<uint8_t>(count * 8);
        info[6] = static_cast<uint8_t>(((c.boot_option & 3) << 4) | ((c.total_sectors >> 8) & 3));
        info[7] = static_cast<uint8_t>(c.total_sectors & 0xFF);

        for (int i = 0; i < count; ++i) {
            const File& f = c.files[static_cast<size_t>(i)];
            std::string name = f.name.substr(0, 7);
            name.resize(7, ' ');
            std::copy_n(name.begin(), 7, names + 8 + 8 * i);
            names[15 + 8 * i] = static_cast<uint8_t>((f.directory & 0x7F) | (f.locked ? 0x80 : 0));

            uint32_t length = static_cast<uint32_t>(f.data.size());
            uint8_t* e = info + 8 + 8 * i;
            e[0] = static_cast<uint8_t>(f.load);
            e[1] = static_cast<uint8_t>(f.load >> 8);
            e[2] = static_cast<uint8_t>(f.exec);
            e[3] = static_cast<uint8_t>(f.exec >> 8);
            e[4] = static_cast<uint8_t>(length);
            e[5] = static_cast<uint8_t>(length >> 8);
            e[6] = static_cast<uint8_t>((((f.exec >> 16) & 3) << 6) | (((length >> 16) & 3) << 4) |
                                        (((f.load >> 16) & 3) << 2) | ((f.start_sector >> 8) & 3));
            e[7] = static_cast<uint8_t>(f.start_sector & 0xFF);

            size_t at = static_cast<size_t>(f.start_sector) * kSectorSize;
            for (size_t b = 0; b < f.data.size() && at + b < bytes_.size(); ++b)
                bytes_[at + b] = f.data[b];
        }
    }

private:
    int tracks_;
    std::vector<uint8_t> bytes_;
};

// Offsets of sector s of track t (and head h) in the two image layouts.
inline size_t SingleSidedOffset(int track, int sector)
{
    return static_cast<size_t>(track * kSectorsPerTrack + sector) * kSectorSize;
}
inline size_t DoubleSidedOffset(int track, int head, int sector)
{
    return static_cast<size_t>((2 * track + head) * kSectorsPerTrack + sector) * kSectorSize;
}

inline std::vector<uint8_t> SingleSidedImage(const Side& side) { return side.bytes(); }

// Tracks interleaved: track 0 side 0, track 0 side 1, track 1 side 0, ...
// The shorter side is padded with zeros to the longer one's tracks.
inline std::vector<uint8_t> DoubleSidedImage(const Side& side0, const Side& side1)
{
    int tracks = std::max(side0.tracks(), side1.tracks());
    std::vector<uint8_t> image(static_cast<size_t>(tracks) * 2 * kTrackSize, 0);
    const Side* sides[2] = {&side0, &side1};
    for (int t = 0; t < tracks; ++t)
        for (int h = 0; h < 2; ++h)
            if (t < sides[h]->tracks())
                std::copy_n(sides[h]->Sector(t, 0), kTrackSize, image.begin() + static_cast<long>(DoubleSidedOffset(t, h, 0)));
    return image;
}

// Writes an image to a file, replacing it. False when that failed.
inline bool SaveImage(const std::string& path, const std::vector<uint8_t>& image)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace disc_builder
