// The value forms as field types: each reads the value with its own reader and records the
// field's path when that reader refuses it.

#include "codec/engine.hpp"

namespace ov::spec_codec::detail {

namespace {

// Gives four value forms (ParamText, TestSecret, TestFile and Evidence) a field codec. Each read
// hands the JSON value to read_form together with that form's own reader from objects. Each write
// returns the form's to_value result unchanged. read_form is the one path that all four reads
// share: it moves the value into a const local, runs the reader on it, and if the reader refuses,
// passes the reader's error to fail_at along with the field's link and tracker.
template <class T, class Reader>
Read<T> read_form(json&& value, const PathLink& link, PathTracker& tracker, Reader reader) {
  const json copy = std::move(value);
  auto form = reader(copy);
  // The reader's error is moved into fail_at, and fail_at's result becomes this Read<T>.
  if (!form) return fail_at(tracker, link, std::move(form.error()));
  // On success the form is moved out of the reader's result rather than copied.
  return std::move(*form);
}

}  // namespace

Read<spec::ParamText> Codec<spec::ParamText>::read(json&& value, const PathLink& link,
                                                   PathTracker& tracker) {
  return read_form<spec::ParamText>(std::move(value), link, tracker, objects::read_param_text);
}
json Codec<spec::ParamText>::write(const spec::ParamText& value) {
  return objects::param_text_to_value(value);
}

Read<spec::TestSecret> Codec<spec::TestSecret>::read(json&& value, const PathLink& link,
                                                     PathTracker& tracker) {
  return read_form<spec::TestSecret>(std::move(value), link, tracker, objects::read_test_secret);
}
json Codec<spec::TestSecret>::write(const spec::TestSecret& value) {
  return objects::test_secret_to_value(value);
}

Read<spec::TestFile> Codec<spec::TestFile>::read(json&& value, const PathLink& link,
                                                 PathTracker& tracker) {
  return read_form<spec::TestFile>(std::move(value), link, tracker, objects::read_test_file);
}
json Codec<spec::TestFile>::write(const spec::TestFile& value) {
  return objects::test_file_to_value(value);
}

Read<spec::Evidence> Codec<spec::Evidence>::read(json&& value, const PathLink& link,
                                                 PathTracker& tracker) {
  return read_form<spec::Evidence>(std::move(value), link, tracker, objects::read_evidence);
}
// Unlike the other three writers, this one takes its Evidence by value.
json Codec<spec::Evidence>::write(spec::Evidence value) {
  return objects::evidence_to_value(value);
}

}  // namespace ov::spec_codec::detail
