#pragma once

// The XML form of the engine's records, for the sources that read and write them. It is heavy: no other header may
// include it.
//
// Records are always archived as objects. Archiving one through a pointer, or exporting its class, would turn on
// object tracking and change the attributes in the file.

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/version.hpp>
#include <functional>
#include <memory>
#include <string>

namespace Ombrix {

using XmlReader = boost::archive::xml_iarchive;
using XmlWriter = boost::archive::xml_oarchive;

/// The text of an archive whose top-level items `writeItems` writes.
std::string writeXmlArchive(const std::function<void(XmlWriter&)>& writeItems);

/// Lets `readItems` read the top-level items of an archive, or the first of them. Throws on a damaged text. One that
/// is cut short may only show after the items that are read: isCompleteXmlArchive() tells.
void readXmlArchive(const std::string& text, const std::function<void(XmlReader&)>& readItems);
bool isCompleteXmlArchive(const std::string& text);

[[noreturn]] void throwDamagedArchive(const std::string& what);

/// Placed in the reader of a record that can contain itself, it keeps a forged file from overflowing the stack.
class NestingGuard {
public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Each of the following reads or writes, as the archive does, so that one function can state a record's layout.

template <typename Archive>
constexpr bool kIsReading = Archive::is_loading::value;

template <typename Archive, typename T>
void element(Archive& archive, const char* name, T& value) {
    archive& boost::serialization::make_nvp(name, value);
}

/// Writes `value`, or reads the element; answers what the file holds.
template <typename T, typename Archive>
T transfer(Archive& archive, const char* name, T value = {}) {
    element(archive, name, value);
    return value;
}

/// An enumerator from 0 to `last`, as its number.
template <typename Archive, typename Enum>
Enum transferEnum(Archive& archive, const char* name, Enum value, Enum last) {
    const int number = transfer<int>(archive, name, value);
    if (number < 0 || number > last) throwDamagedArchive(name);
    return static_cast<Enum>(number);
}

/// Each of the `count` entries of a list, through `transferItem`. No memory is taken on the word of the count alone.
template <typename Archive, typename List, typename TransferItem>
void items(Archive& /*archive*/, int count, List& list, TransferItem transferItem) {
    if constexpr (kIsReading<Archive>) {
        for (int i = 0; i < count; ++i) transferItem(list.emplace_back());
    } else {
        for (auto& item : list) transferItem(item);
    }
}

/// A count, then the entries.
template <typename Archive, typename List, typename TransferItem>
void countedItems(Archive& archive, const char* countName, List& list, TransferItem transferItem) {
    items(archive, transfer<int>(archive, countName, list.size()), list, transferItem);
}

/// The record that a shared pointer holds; a reader makes a new one.
template <typename Archive, typename Record>
void sharedRecord(Archive& archive, const char* name, std::shared_ptr<Record>& record) {
    if constexpr (kIsReading<Archive>) record = std::make_shared<Record>();
    element(archive, name, *record);
}

/// The same for a pointer to a base class, whose record is known to be a `Record`.
template <typename Record, typename Archive, typename Base>
void sharedRecordAs(Archive& archive, const char* name, std::shared_ptr<Base>& base) {
    auto record = std::static_pointer_cast<Record>(base);
    sharedRecord(archive, name, record);
    base = record;
}

/// A count, then the record of each shared pointer.
template <typename Archive, typename Container>
void sharedRecords(Archive& archive, const char* countName, const char* itemName, Container& records) {
    countedItems(archive, countName, records, [&](auto& record) { sharedRecord(archive, itemName, record); });
}

/// A standard container in the form that the archive library gives it. The library's own reader allocates for the
/// count that it finds, however large.
template <typename Container>
struct Collection {
    using Item = typename Container::value_type;

    Container& items;

    template <typename Archive>
    void serialize(Archive& archive, unsigned int /*version*/) {
        const std::size_t count = transfer<std::size_t>(archive, "count", items.size());
        if (!kIsReading<Archive> || archive.get_library_version() > 3) {
            transfer<unsigned int>(archive, "item_version", boost::serialization::version<Item>::value);
        }
        if constexpr (kIsReading<Archive>) {
            items.clear();
            for (std::size_t i = 0; i < count; ++i) items.insert(items.end(), transfer<Item>(archive, "item"));
        } else {
            for (const Item& item : items) element(archive, "item", const_cast<Item&>(item));
        }
    }
};

template <typename Archive, typename Container>
void collection(Archive& archive, const char* name, Container& items) {
    Collection<Container> wrapper{items};
    element(archive, name, wrapper);
}

/// Reads a container that only old files hold and nothing needs.
template <typename Container, typename Archive>
void skipCollection(Archive& archive, const char* name) {
    Container dropped;
    collection(archive, name, dropped);
}

}  // namespace Ombrix

/// Gives a record its class version and declares its layout function, which one source file defines.
#define OMBRIX_ARCHIVE_RECORD(Record, classVersion)                            \
    BOOST_CLASS_VERSION(Ombrix::Record, classVersion)                          \
    namespace Ombrix {                                                         \
    template <typename Archive>                                                \
    void serialize(Archive& archive, Record& record, unsigned int version);    \
    }

/// Follows the definition of a record's layout function.
#define OMBRIX_INSTANTIATE_RECORD(Record)                        \
    template void serialize(XmlReader&, Record&, unsigned int); \
    template void serialize(XmlWriter&, Record&, unsigned int)
