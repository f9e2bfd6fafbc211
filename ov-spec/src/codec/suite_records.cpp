// The body of a Suite object, its notifications and its cases.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Binds the members of Suite, SuiteNotify and SuiteCaseRow to the keys they have in the document,
// and marks each one required, omitted or kept. All seventeen of Suite's fields are marked
// omitted, so none of them is required. SuiteNotify requires kind and url, and leaves on,
// secretRef, repo and context omitted. SuiteCaseRow requires name and omits params. Keys are
// camelCase, so a member such as matrix_exclude appears as matrixExclude and fail_fast appears as
// failFast.
OV_RECORD(Suite,                                            //
          omitted<&Self::tests>("tests"),                   //
          omitted<&Self::test_selector>("testSelector"),    //
          omitted<&Self::setup>("setup"),                   //
          omitted<&Self::teardown>("teardown"),             //
          omitted<&Self::selector>("selector"),             //
          omitted<&Self::environment>("environment"),       //
          omitted<&Self::params>("params"),                 //
          omitted<&Self::matrix>("matrix"),                 //
          omitted<&Self::matrix_exclude>("matrixExclude"),  //
          omitted<&Self::cases>("cases"),                   //
          omitted<&Self::quarantine>("quarantine"),         //
          omitted<&Self::retries>("retries"),               //
          omitted<&Self::max_parallel>("maxParallel"),      //
          omitted<&Self::fail_fast>("failFast"),            //
          omitted<&Self::schedule>("schedule"),             //
          omitted<&Self::timezone>("timezone"),             //
          omitted<&Self::notify>("notify"))

OV_RECORD(SuiteNotify,                              //
          required<&Self::kind>("kind"),            //
          required<&Self::url>("url"),              //
          omitted<&Self::on>("on"),                 //
          omitted<&Self::secret_ref>("secretRef"),  //
          omitted<&Self::repo>("repo"),             //
          omitted<&Self::context>("context"))

OV_RECORD(SuiteCaseRow,                   //
          required<&Self::name>("name"),  //
          omitted<&Self::params>("params"))

}  // namespace ov::spec_codec::detail
