// The bodies of Test, TestModule, Environment and Monitor objects.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Binds the members of Test, TestDesktop, TestModule, Environment and Monitor to their keys and
// marks each one required, omitted or kept. Test requires timeout and script and keeps evidence,
// which is the only kept field among these records; Test's other eight fields are omitted.
// TestDesktop requires app, TestModule requires script, and Monitor requires test, interval and
// selector. Environment has no required field. Keys are camelCase, so allow_hosts appears as
// allowHosts.
OV_RECORD(Test,                                          //
          required<&Self::timeout>("timeout"),           //
          omitted<&Self::selector>("selector"),          //
          omitted<&Self::environments>("environments"),  //
          omitted<&Self::browser>("browser"),            //
          omitted<&Self::desktop>("desktop"),            //
          kept<&Self::evidence>("evidence"),             //
          omitted<&Self::secrets>("secrets"),            //
          omitted<&Self::params>("params"),              //
          omitted<&Self::imports>("imports"),            //
          required<&Self::script>("script"),             //
          omitted<&Self::files>("files"))

OV_RECORD(TestDesktop,                   //
          required<&Self::app>("app"),   //
          omitted<&Self::args>("args"),  //
          omitted<&Self::allow_hosts>("allowHosts"))

OV_RECORD(TestModule,  //
          required<&Self::script>("script"))

OV_RECORD(Environment,                           //
          omitted<&Self::selector>("selector"),  //
          omitted<&Self::values>("values"))

OV_RECORD(Monitor,                                     //
          required<&Self::test>("test"),               //
          required<&Self::interval>("interval"),       //
          required<&Self::selector>("selector"),       //
          omitted<&Self::timeout>("timeout"),          //
          omitted<&Self::environment>("environment"),  //
          omitted<&Self::params>("params"))

}  // namespace ov::spec_codec::detail
