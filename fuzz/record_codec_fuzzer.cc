// Records of any texts (the bytes typed on a command line or read from
// standard input reach the writers unchecked): both writers' output reads
// back to the record, each text as the writer keeps it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/document_checks.h"

namespace quillfen::fuzz {
namespace {

// Fills every field of a record from the fuzzer's bytes: texts of any
// bytes, lists of up to three entries.
class RecordFiller {
 public:
  explicit RecordFiller(FuzzedDataProvider& data) : data_(data) {}
  void Text(std::string_view, std::string& text) {
    text = data_.ConsumeRandomLengthString(48);
  }
  void Flag(std::string_view, std::string& flag, std::string_view word) {
    flag = data_.ConsumeBool() ? std::string(word) : std::string();
  }
  template <typename R>
  void Record(std::string_view, R& record) {
    fields::VisitFields(record, *this);
  }
  template <typename E>
  void List(std::string_view, std::vector<E>& list) {
    const std::size_t n = data_.ConsumeIntegralInRange<std::size_t>(0, 3);
    for (std::size_t i = 0; i < n; ++i) {
      fields::VisitFields(list.emplace_back(), *this);
    }
  }

 private:
  FuzzedDataProvider& data_;
};

template <typename R>
void CheckRecord(FuzzedDataProvider& data) {
  R record;
  RecordFiller filler(data);
  fields::VisitFields(record, filler);
  CheckJsonRoundTrip(record);
  CheckXmlRoundTrip(record);
}

}  // namespace
}  // namespace quillfen::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace quillfen;
  FuzzedDataProvider provider(data, size);
  if (provider.ConsumeBool()) {
    fuzz::CheckRecord<Migration>(provider);
  } else {
    fuzz::CheckRecord<Config>(provider);
  }
  return 0;
}
