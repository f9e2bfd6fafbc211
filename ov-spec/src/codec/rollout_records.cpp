// The bodies of RolloutPolicy, ApprovalPolicy and Placement objects.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Only guardrails is kept: it may be absent on read but is always written, even when it equals a
// default-built Guardrails. In Stage, ApprovalPolicy and Placement, required and omitted fields
// are mixed in any order, since presence is set for each field and not by position. Guardrails has
// no required field, so each of its members may be left out. A Stage's selector is required and is
// read through the selector codec, which accepts the table form only.
OV_RECORD(RolloutPolicy,                             //
          required<&Self::applies_to>("appliesTo"),  //
          required<&Self::stages>("stages"),         //
          kept<&Self::guardrails>("guardrails"))

OV_RECORD(AppliesTo,  //
          required<&Self::agent_kinds>("agentKinds"))

OV_RECORD(Stage,                                  //
          required<&Self::name>("name"),          //
          required<&Self::selector>("selector"),  //
          omitted<&Self::bake_time>("bakeTime"),  //
          omitted<&Self::windows>("windows"),     //
          omitted<&Self::approval>("approval"))

OV_RECORD(Window,                         //
          required<&Self::days>("days"),  //
          required<&Self::from>("from"),  //
          required<&Self::to>("to"),      //
          required<&Self::time_zone>("timeZone"))

OV_RECORD(Guardrails,                                                    //
          omitted<&Self::min_in_sync_ratio>("minInSyncRatio"),           //
          omitted<&Self::max_health_regression>("maxHealthRegression"),  //
          omitted<&Self::max_not_reporting>("maxNotReporting"))

OV_RECORD(ApprovalPolicy,                                              //
          required<&Self::any_host>("anyHost"),                        //
          omitted<&Self::require_external_ref>("requireExternalRef"),  //
          omitted<&Self::external_ref_pattern>("externalRefPattern"))

OV_RECORD(Placement,                         //
          required<&Self::among>("among"),   //
          required<&Self::count>("count"),   //
          omitted<&Self::spread>("spread"),  //
          required<&Self::label>("label"),   //
          omitted<&Self::grace>("grace"))

}  // namespace ov::spec_codec::detail
