// The bodies of Usage and Secret objects and their nested records.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Binds the members of Usage, Secret and their nested records to their keys and marks each one
// required, omitted or kept. Usage requires selector, interval and port and keeps apps. Product
// requires both name and match, and UsageWeb requires domains. Secret requires grant and keeps
// minAssurance, while SecretSource requires connection and path but not key. SecretConstraints
// keeps charset and omits maxLength, and UsageApps has a single omitted field, unmapped.
OV_RECORD(Usage,                                  //
          required<&Self::selector>("selector"),  //
          required<&Self::interval>("interval"),  //
          required<&Self::port>("port"),          //
          omitted<&Self::products>("products"),   //
          kept<&Self::apps>("apps"),              //
          omitted<&Self::web>("web"))

OV_RECORD(Product,                        //
          required<&Self::name>("name"),  //
          required<&Self::match>("match"))

OV_RECORD(UsageApps,  //
          omitted<&Self::unmapped>("unmapped"))

OV_RECORD(UsageWeb,                             //
          required<&Self::domains>("domains"),  //
          omitted<&Self::idle_threshold>("idleThreshold"))

// `allowInUnreviewed` is left out when false, like every other boolean that defaults to false.
OV_RECORD(Secret,                                      //
          kept<&Self::min_assurance>("minAssurance"),  //
          required<&Self::grant>("grant"),             //
          omitted<&Self::constraints>("constraints"),  //
          omitted<&Self::source>("source"),            //
          omitted<&Self::allow_in_unreviewed>("allowInUnreviewed"))

OV_RECORD(SecretSource,                               //
          required<&Self::connection>("connection"),  //
          required<&Self::path>("path"),              //
          omitted<&Self::key>("key"))

OV_RECORD(SecretConstraints,                //
          kept<&Self::charset>("charset"),  //
          omitted<&Self::max_length>("maxLength"))

}  // namespace ov::spec_codec::detail
