// The record of the `metadata` table of every spec object.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

OV_RECORD(Metadata,                                    //
          required<&Self::name>("name"),               //
          required<&Self::owner>("owner"),             //
          omitted<&Self::description>("description"),  //
          omitted<&Self::labels>("labels"))

}  // namespace ov::spec_codec::detail
