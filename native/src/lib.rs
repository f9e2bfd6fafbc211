//! Links the Wasmtime C API and the QuickJS engine into one static library. Nothing here is
//! called from Rust; naming the crates keeps their exported C symbols in the archive.

pub use rquickjs_sys;
pub use wasmtime_c_api;
