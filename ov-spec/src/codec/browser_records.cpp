// The browser settings of a test.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Maps each TestBrowser member to the camelCase key it takes in the spec text, then does the same
// for the nested Viewport, Geolocation, TestCookie and TestHttpAuth records. In TestBrowser,
// startUrl is the only entry marked required and allowHosts the only one marked kept; every other
// entry is marked omitted. The other four records mark their first two entries required (width and
// height, latitude and longitude, name and value, user and password) and the rest omitted.
OV_RECORD(TestBrowser,                                  //
          required<&Self::start_url>("startUrl"),       //
          kept<&Self::allow_hosts>("allowHosts"),       //
          omitted<&Self::viewport>("viewport"),         //
          omitted<&Self::locale>("locale"),             //
          omitted<&Self::timezone>("timezone"),         //
          omitted<&Self::color_scheme>("colorScheme"),  //
          omitted<&Self::permissions>("permissions"),   //
          omitted<&Self::geolocation>("geolocation"),   //
          omitted<&Self::cookies>("cookies"),           //
          omitted<&Self::http_auth>("httpAuth"))

OV_RECORD(Viewport,                                                  //
          required<&Self::width>("width"),                           //
          required<&Self::height>("height"),                         //
          omitted<&Self::device_scale_factor>("deviceScaleFactor"),  //
          omitted<&Self::mobile>("mobile"))

OV_RECORD(Geolocation,                              //
          required<&Self::latitude>("latitude"),    //
          required<&Self::longitude>("longitude"),  //
          omitted<&Self::accuracy>("accuracy"))

OV_RECORD(TestCookie,                             //
          required<&Self::name>("name"),          //
          required<&Self::value>("value"),        //
          omitted<&Self::domain>("domain"),       //
          omitted<&Self::path>("path"),           //
          omitted<&Self::secure>("secure"),       //
          omitted<&Self::http_only>("httpOnly"),  //
          omitted<&Self::same_site>("sameSite"))

OV_RECORD(TestHttpAuth,                           //
          required<&Self::user>("user"),          //
          required<&Self::password>("password"),  //
          omitted<&Self::hosts>("hosts"))

}  // namespace ov::spec_codec::detail
