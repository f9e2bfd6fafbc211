// The records of layers and templates: use defaults, uses, forEach, parameters and alerts.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Binds the records of layers and templates to their keys and marks each one required or omitted;
// none here is kept. Three members are named differently from their keys because the keys are C++
// keywords: template_name is stored under "template", default_value under "default" and
// for_duration under "for". Use requires template, ForEach requires param, Param requires type,
// and Alert requires window and for. Alert's expr and absent are both marked omitted, as is every
// field of UseDefaults.
OV_RECORD(UseDefaults,                   //
          omitted<&Self::tags>("tags"),  //
          omitted<&Self::alert_labels>("alertLabels"))

OV_RECORD(Use,                                          //
          required<&Self::template_name>("template"),   //
          omitted<&Self::with>("with"),                 //
          omitted<&Self::tags>("tags"),                 //
          omitted<&Self::alert_labels>("alertLabels"),  //
          omitted<&Self::notes>("notes"))

OV_RECORD(ForEach,                          //
          required<&Self::param>("param"),  //
          omitted<&Self::tag>("tag"))

OV_RECORD(Param,                                     //
          required<&Self::type>("type"),             //
          omitted<&Self::required>("required"),      //
          omitted<&Self::default_value>("default"),  //
          omitted<&Self::values>("values"),          //
          omitted<&Self::alert>("alert"),            //
          omitted<&Self::description>("description"))

OV_RECORD(Alert,                                       //
          omitted<&Self::expr>("expr"),                //
          omitted<&Self::absent>("absent"),            //
          required<&Self::window>("window"),           //
          required<&Self::for_duration>("for"),        //
          omitted<&Self::summary>("summary"),          //
          omitted<&Self::description>("description"),  //
          omitted<&Self::labels>("labels"))

}  // namespace ov::spec_codec::detail
