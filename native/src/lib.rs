//! Links the Wasmtime C API, the QuickJS engine, libcurl and ada (the URL Standard's parser, with
//! its C API) into one static library. Nothing here is called from Rust; naming the crates keeps
//! their exported C symbols in the archive.

pub use ada_url;
pub use curl_sys;
pub use rquickjs_sys;
pub use wasmtime_c_api;
