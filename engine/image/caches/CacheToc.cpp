/*
 * Turns the entries of a disk cache into one binary string and back, and moves that string to and
 * from the restore file. Encoding writes the version, the entry count and the entries, then
 * appends a checksum of all of it. Decoding verifies the checksum and the version before it reads
 * any entry, and yields no table at all if anything fails. Writer and Reader must agree on the
 * order and width of every value, because the format carries no field names or types. A change to
 * that layout calls for another version number, or older files would be misread.
 */
#include "engine/image/caches/CacheToc.h"

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/cache/Checksum.h"
#include "engine/image/Image.h"
#include "engine/image/caches/FrameEntry.h"

namespace Ombrix {
namespace {

/// Writes values in order. Each write() has its mirror image in Reader. The archives have no header, whose signature
/// the library would read with whatever length the file gives it.
class Writer {
public:
    explicit Writer(std::ostream& stream) : _archive(stream, boost::archive::no_header) {}

    // The comma fold writes the arguments from left to right. Composite values come back through
    // this operator until only plain values are left.
    template <typename... Values>
    void operator()(const Values&... values) {
        (write(values), ...);
    }

private:
    // Takes whatever has no overload below. Enums pass through here and the library stores them as
    // int, which is what Reader::nextUpTo() reads. Strings are stored as a length and their bytes,
    // which the string overload in Reader takes apart itself.
    template <typename Value>
    void write(const Value& value) {
        _archive << value;
    }
    /// A count and the items, so that the reader can bound the count before it allocates.
    void write(const std::vector<std::string>& items) {
        write(std::size_t{items.size()});
        for (const std::string& item : items) write(item);
    }
    void write(ViewIdx view) { write(view.value()); }
    void write(const RectI& r) { (*this)(r.x1, r.y1, r.x2, r.y2); }
    void write(const RectD& r) { (*this)(r.x1, r.y1, r.x2, r.y2); }
    void write(const TextureRect& r) { (*this)(r.x1, r.y1, r.x2, r.y2, r.powerOfTwoScale, r.pixelAspectRatio); }
    void write(const ImagePlaneDesc& p) {
        (*this)(p.getPlaneID(), p.getPlaneLabel(), p.getChannelsLabel(), p.getChannels());
    }
    void write(const BackingFileRecord& r) { (*this)(r.fileName, r.dataOffset, r.size, r.checksum); }

    // The holder is left out: encode() writes its ID in front of the key, and decode() puts it
    // back.
    void write(const ImageKey& k) {
        (*this)(k.getTreeVersion(), k.isFrameVarying(), k.getTime(), k.getView(), k.getPixelAspectRatio(), k.isDraft(),
                k.isFullScaleWithDownscaleInputs());
    }
    // Of the storage info only the texture target is written; Reader supplies the storage mode
    // itself.
    void write(const ImageParams& p) {
        (*this)(p.getRoD(), p.getBounds(), p.getPixelAspectRatio(), p.getMipMapLevel(), p.isRodProjectFormat(),
                p.getComponents(), p.getBitDepth(), p.getPremultiplication(), p.getFieldingOrder(),
                p.getStorageInfo().textureTarget);
    }
    void write(const FrameKey& key) {
        const FrameKey::Fields& f = key.fields();
        (*this)(f.time, f.treeHash, f.gain, f.gamma, f.lut, f.bitDepth, f.channels, f.view, f.textureRect,
                f.mipMapLevel, f.inputName, f.layer, f.alphaChannelName, f.floatTexture, f.draftMode);
    }
    void write(const FrameParams& p) { (*this)(p.getRoD(), p.getBitDepth(), p.getStorageInfo().bounds); }

    boost::archive::binary_oarchive _archive;
};

/// Reads values in order, which braces guarantee and parentheses do not. Throws when the archive is damaged.
class Reader {
public:
    /// `stream` holds `size` bytes.
    Reader(std::istream& stream, std::size_t size)
        : _stream(stream), _size(size), _archive(stream, boost::archive::no_header) {}

    // Functions cannot be overloaded on their return type, so an empty Tag argument selects the
    // read() for `Value`. Types without an overload of their own end in the generic one.
    template <typename Value>
    Value next() {
        return read(Tag<Value>());
    }

private:
    template <typename Value>
    struct Tag {};

    template <typename Value>
    Value read(Tag<Value>) {
        Value value{};
        _archive >> value;
        return value;
    }

    // Checks the number before the cast, so that no value outside 0 to `last` becomes an enum. It
    // relies on the enumerators being numbered without gaps from 0 to `last`.
    template <typename Enum>
    Enum nextUpTo(Enum last) {
        const int value = next<int>();
        if (value < 0 || value > last) throw std::range_error("Unknown value in the table of contents");
        return static_cast<Enum>(value);
    }

    /// A length that the rest of the archive cannot hold is damage: the archive library would allocate it.
    std::size_t nextLength(std::size_t bytesPerItem) {
        const auto length = next<std::size_t>();
        const auto position = static_cast<std::size_t>(_stream.tellg());
        // Dividing the remaining bytes avoids the overflow that multiplying the length could
        // cause. With 100 bytes, position 60 and 8 bytes per item, a length of 5 passes and 6
        // throws. A failed tellg() gives -1, which becomes a huge position and throws too.
        if (position > _size || length > (_size - position) / bytesPerItem) {
            throw std::length_error("A length beyond the end of the table of contents");
        }
        return length;
    }

    std::string read(Tag<std::string>) {
        std::string text(nextLength(1), '\0');
        // The buffer already has its final size, so the bytes go straight into it; too few bytes
        // make the library throw.
        _archive.load_binary(text.data(), text.size());
        return text;
    }
    std::vector<std::string> read(Tag<std::vector<std::string>>) {
        // Even an empty string takes up its own length field, so that is the least each item can
        // need and gives the bound for the count.
        std::vector<std::string> items(nextLength(sizeof(std::size_t)));
        for (std::string& item : items) item = next<std::string>();
        return items;
    }
    // Read as a byte, because a bool object holding anything but 0 or 1 would be undefined
    // behaviour.
    bool read(Tag<bool>) { return next<unsigned char>() != 0; }
    ViewIdx read(Tag<ViewIdx>) { return ViewIdx(next<int>()); }
    RectI read(Tag<RectI>) { return {next<int>(), next<int>(), next<int>(), next<int>()}; }
    RectD read(Tag<RectD>) { return {next<double>(), next<double>(), next<double>(), next<double>()}; }
    TextureRect read(Tag<TextureRect>) {
        return {next<int>(), next<int>(), next<int>(), next<int>(), next<int>(), next<double>()};
    }
    ImagePlaneDesc read(Tag<ImagePlaneDesc>) {
        return {next<std::string>(), next<std::string>(), next<std::string>(), next<std::vector<std::string>>()};
    }
    BackingFileRecord read(Tag<BackingFileRecord>) {
        return {next<std::string>(), next<std::uint64_t>(), next<std::uint64_t>(), next<std::uint64_t>()};
    }

    // The null holder is a placeholder until decode() sets the holder ID on the finished key.
    ImageKey read(Tag<ImageKey>) {
        return {nullptr,         next<std::uint64_t>(), next<bool>(), next<double>(),
                next<ViewIdx>(), next<double>(),        next<bool>(), next<bool>()};
    }
    // The storage mode is fixed to a mapped file instead of being read, as restored entries have
    // their pixels in backing files.
    ImageParams read(Tag<ImageParams>) {
        return {next<RectD>(),
                next<RectI>(),
                next<double>(),
                next<unsigned>(),
                next<bool>(),
                next<ImagePlaneDesc>(),
                nextUpTo(eImageBitDepthFloat),
                nextUpTo(eImagePremultiplicationUnPremultiplied),
                nextUpTo(eImageFieldingOrderUpperFirst),
                eStorageModeMappedFile,
                next<unsigned>()};
    }
    // The order follows FrameKey::Fields as Writer lists it. Two neighbours of the same type, such
    // as gain and gamma, could be swapped on one side without any error, so both lists must change
    // together.
    FrameKey read(Tag<FrameKey>) {
        return {nullptr,
                {next<int>(), next<std::uint64_t>(), next<double>(), next<double>(), next<int>(), next<int>(),
                 next<int>(), next<ViewIdx>(), next<TextureRect>(), next<unsigned>(), next<std::string>(),
                 next<ImagePlaneDesc>(), next<std::string>(), next<bool>(), next<bool>()}};
    }
    FrameParams read(Tag<FrameParams>) { return {next<RectI>(), nextUpTo(eImageBitDepthFloat), next<RectI>()}; }

    std::istream& _stream;
    const std::size_t _size;
    boost::archive::binary_iarchive _archive;
};

// Copies the eight bytes as they lie in memory, so the result depends on the machine's byte order,
// as do the plain values in the archive.
std::string checksumBytesOf(std::string_view bytes) {
    const std::uint64_t checksum = checksumOf(bytes.data(), bytes.size());
    return {reinterpret_cast<const char*>(&checksum), sizeof(checksum)};
}

}  // namespace

template <typename Entry>
std::string CacheToc<Entry>::encode(unsigned version, const Table& table) {
    std::ostringstream stream;
    {
        // The inner scope destroys the archive before the stream's content is taken, so that
        // anything it does on destruction is included.
        Writer write(stream);
        write(version, std::uint64_t{table.size()});
        for (const auto& record : table) write(record.key.getCacheHolderID(), record.key, record.params, record.bytes);
    }
    const std::string archive = stream.str();
    return archive + checksumBytesOf(archive);
}

template <typename Entry>
std::optional<typename CacheToc<Entry>::Table> CacheToc<Entry>::decode(unsigned version, std::string_view bytes) {
    // The checksum comes first, because the archive library believes every length that it reads.
    const std::string_view archive = bytes.substr(0, bytes.size() - std::min(bytes.size(), sizeof(std::uint64_t)));
    // Input shorter than a checksum is rejected here as well: 5 bytes leave an empty archive and a
    // tail of 5 bytes, which cannot equal 8.
    if (bytes.substr(archive.size()) != checksumBytesOf(archive)) return std::nullopt;
    try {
        std::istringstream stream{std::string(archive)};
        Reader reader(stream, archive.size());
        // Comes before any entry is read, because another version may have laid them out
        // differently.
        if (reader.next<unsigned>() != version) return std::nullopt;
        Table table;
        // The count is not used to reserve memory. If it is too high, reading runs out of data and
        // throws, and the entries read so far are dropped with the table.
        for (auto count = reader.next<std::uint64_t>(); count > 0; --count) {
            // The ID precedes the key in the archive, so it is kept aside until there is a key to
            // give it to.
            auto holderId = reader.next<std::string>();
            table.push_back({reader.next<typename Entry::Key>(), reader.next<typename Entry::Params>(),
                             reader.next<BackingFileRecord>()});
            table.back().key.setCacheHolderID(std::move(holderId));
        }
        return table;
    } catch (const std::exception&) {
        // Catches the archive library's exceptions as well as those thrown by Reader, and a failed
        // allocation.
        return std::nullopt;
    }
}

template <typename Entry>
void CacheToc<Entry>::restore(unsigned version, const CacheDirectory& directory, Cache<Entry>& cache) {
    std::optional<Table> table;
    if (directory.checkForCacheDiskStructure()) {
        const std::string path = directory.getRestoreFilePath();
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::cerr << "Failure to open cache restore file at: " << path << '\n';
            return;
        }
        std::ostringstream bytes;
        bytes << file.rdbuf();
        table = decode(version, bytes.str());
        std::remove(path.c_str());
    }
    if (table) {
        cache.restore(*table);
    } else {
        // Without a table nothing tells which entries the files belong to, so they are discarded
        // and the cache starts empty.
        directory.cleanUpCacheDiskStructure();
    }
}

// Exceptions stop here, because the destructor of ApplicationCaches calls this and an exception
// leaving a destructor would end the process. A failed write costs the stored entries, not the
// shutdown.
template <typename Entry>
void CacheToc<Entry>::save(unsigned version, const CacheDirectory& directory, Cache<Entry>& cache) {
    const std::string path = directory.getRestoreFilePath();
    try {
        write(path, encode(version, cache.save()));
    } catch (const std::exception&) {
        std::cerr << "Failed to save cache to " << path << '\n';
    }
}

template <typename Entry>
void CacheToc<Entry>::saveSnapshot(unsigned version, const CacheDirectory& directory, Cache<Entry>& cache) {
    const std::string path = directory.getRestoreFilePath();
    try {
        // Takes snapshot() where save() takes the cache's own save(), so the cache can stay in use
        // afterwards.
        write(path, encode(version, cache.snapshot()));
    } catch (const std::exception&) {
        std::cerr << "Failed to save cache to " << path << '\n';
    }
}

template <typename Entry>
void CacheToc<Entry>::write(const std::string& path, const std::string& bytes) {
    // No sync and no atomic replacement: the checksums turn whatever a crash leaves into misses.
    std::ofstream file;
    // Set before open(), so that a file that cannot be opened throws as well.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(path, std::ios::binary);
    file << bytes;
    // Closed explicitly, because the last buffered bytes may fail to be written here and the
    // stream's destructor would hide that.
    file.close();
}

// The member definitions are visible only here, so each entry type needs an instantiation, along
// with Writer and Reader overloads for its key and parameters.
template struct CacheToc<Image>;
template struct CacheToc<FrameEntry>;

}  // namespace Ombrix
