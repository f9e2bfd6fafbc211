// The bodies of Targets, Pipeline and Attachment objects and their nested records.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Binds the members of Targets, Pipeline and Attachment, and of the records nested in them, to
// their keys, and marks each one required, omitted or kept for the shared record codec. Across
// these nine records only max, teams and enabled are kept. Targets requires only source, while
// every field of TargetSource and TargetLimits is omitted. PublishedInput requires six of its
// seven fields, all but usableBy, and uses the same usableBy key as Targets. Pipeline requires
// both layer and inputs, and Attachment requires pipeline, input and selector. HostsSource and
// SecretRef each hold one required field, and SecretRef's member and key share the secretRef name.
OV_RECORD(Targets,                                //
          omitted<&Self::usable_by>("usableBy"),  //
          omitted<&Self::key>("key"),             //
          omitted<&Self::attrs>("attrs"),         //
          kept<&Self::max>("max"),                //
          omitted<&Self::limits>("limits"),       //
          required<&Self::source>("source"))

OV_RECORD(UsableBy,  //
          kept<&Self::teams>("teams"))

OV_RECORD(TargetLimits,                                       //
          omitted<&Self::removed_percent>("removedPercent"),  //
          omitted<&Self::removed_min>("removedMin"))

OV_RECORD(TargetSource,                                   //
          omitted<&Self::connection>("connection"),       //
          omitted<&Self::object>("object"),               //
          omitted<&Self::network_view>("networkView"),    //
          omitted<&Self::networks>("networks"),           //
          omitted<&Self::network_attrs>("networkAttrs"),  //
          omitted<&Self::name>("name"),                   //
          omitted<&Self::dns_view>("dnsView"),            //
          omitted<&Self::hosts>("hosts"))

OV_RECORD(HostsSource,  //
          required<&Self::selector>("selector"))

OV_RECORD(Pipeline,                         //
          required<&Self::layer>("layer"),  //
          required<&Self::inputs>("inputs"))

OV_RECORD(PublishedInput,                         //
          required<&Self::source>("source"),      //
          required<&Self::profile>("profile"),    //
          required<&Self::url>("url"),            //
          required<&Self::username>("username"),  //
          required<&Self::password>("password"),  //
          omitted<&Self::usable_by>("usableBy"),  //
          required<&Self::senders>("senders"))

OV_RECORD(SecretRef,  //
          required<&Self::secret_ref>("secretRef"))

OV_RECORD(Attachment,                                    //
          omitted<&Self::agent_kind>("agentKind"),       //
          required<&Self::pipeline>("pipeline"),         //
          required<&Self::input>("input"),               //
          required<&Self::selector>("selector"),         //
          omitted<&Self::measurements>("measurements"),  //
          kept<&Self::enabled>("enabled"))

}  // namespace ov::spec_codec::detail
