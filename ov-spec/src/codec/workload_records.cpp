// The body of a Workload object and its nested records.

#include "codec/record_codec.hpp"

namespace ov::spec_codec::detail {

// Binds Workload and its nested records to their keys and marks each one required, omitted or
// kept. Workload requires connector, agentKind and version and keeps replicas. The nested records
// cover ports and routes, resources, persistence, volumes with their projected sources,
// tolerations, topology spread, environment variables and a pod monitor. Many keys, such as
// nodeSelector, persistentVolumeClaim and downwardAPI, match Kubernetes field names. The only kept
// fields are replicas, readOnly and maxSkew. All five of a volume's sources are omitted, and
// nothing in this list ties them to one another. Toleration's member is named operator_ because
// operator is a C++ keyword.
OV_RECORD(Workload,                                                  //
          required<&Self::connector>("connector"),                   //
          required<&Self::agent_kind>("agentKind"),                  //
          required<&Self::version>("version"),                       //
          omitted<&Self::image>("image"),                            //
          kept<&Self::replicas>("replicas"),                         //
          omitted<&Self::labels>("labels"),                          //
          omitted<&Self::pod_annotations>("podAnnotations"),         //
          omitted<&Self::ports>("ports"),                            //
          omitted<&Self::resources>("resources"),                    //
          omitted<&Self::persistence>("persistence"),                //
          omitted<&Self::volumes>("volumes"),                        //
          omitted<&Self::max_unavailable>("maxUnavailable"),         //
          omitted<&Self::node_selector>("nodeSelector"),             //
          omitted<&Self::tolerations>("tolerations"),                //
          omitted<&Self::priority_class_name>("priorityClassName"),  //
          omitted<&Self::topology_spread>("topologySpread"),         //
          omitted<&Self::env>("env"),                                //
          omitted<&Self::pod_monitor>("podMonitor"))

OV_RECORD(WorkloadPort,                          //
          required<&Self::name>("name"),         //
          required<&Self::port>("port"),         //
          omitted<&Self::protocol>("protocol"),  //
          omitted<&Self::routes>("routes"))

OV_RECORD(WorkloadRoute,                 //
          omitted<&Self::name>("name"),  //
          omitted<&Self::host>("host"))

OV_RECORD(WorkloadResources,                     //
          omitted<&Self::requests>("requests"),  //
          omitted<&Self::limits>("limits"))

OV_RECORD(WorkloadPersistence,            //
          required<&Self::size>("size"),  //
          omitted<&Self::storage_class>("storageClass"))

OV_RECORD(WorkloadVolume,                                                    //
          required<&Self::name>("name"),                                     //
          required<&Self::mount_path>("mountPath"),                          //
          kept<&Self::read_only>("readOnly"),                                //
          omitted<&Self::config_map>("configMap"),                           //
          omitted<&Self::secret>("secret"),                                  //
          omitted<&Self::persistent_volume_claim>("persistentVolumeClaim"),  //
          omitted<&Self::empty_dir>("emptyDir"),                             //
          omitted<&Self::projected>("projected"))

OV_RECORD(WorkloadEmptyDir,                         //
          omitted<&Self::size_limit>("sizeLimit"),  //
          omitted<&Self::medium>("medium"))

OV_RECORD(WorkloadProjected,  //
          required<&Self::sources>("sources"))

OV_RECORD(WorkloadProjection,                       //
          omitted<&Self::config_map>("configMap"),  //
          omitted<&Self::secret>("secret"),         //
          omitted<&Self::downward_api>("downwardAPI"))

OV_RECORD(WorkloadProjectedObject,         //
          required<&Self::name>("name"),   //
          omitted<&Self::items>("items"),  //
          omitted<&Self::optional>("optional"))

OV_RECORD(WorkloadKeyPath,              //
          required<&Self::key>("key"),  //
          required<&Self::path>("path"))

OV_RECORD(WorkloadDownwardApi,  //
          required<&Self::items>("items"))

OV_RECORD(WorkloadFieldPath,              //
          required<&Self::path>("path"),  //
          required<&Self::field_path>("fieldPath"))

OV_RECORD(Toleration,                             //
          omitted<&Self::key>("key"),             //
          omitted<&Self::operator_>("operator"),  //
          omitted<&Self::value>("value"),         //
          omitted<&Self::effect>("effect"))

OV_RECORD(WorkloadSpread,                                //
          required<&Self::topology_key>("topologyKey"),  //
          kept<&Self::max_skew>("maxSkew"),              //
          omitted<&Self::when_unsatisfiable>("whenUnsatisfiable"))

OV_RECORD(WorkloadEnv,                     //
          required<&Self::name>("name"),   //
          omitted<&Self::value>("value"),  //
          omitted<&Self::value_from>("valueFrom"))

OV_RECORD(WorkloadEnvSource,                                      //
          omitted<&Self::config_map_key_ref>("configMapKeyRef"),  //
          omitted<&Self::secret_key_ref>("secretKeyRef"),         //
          omitted<&Self::field_ref>("fieldRef"),                  //
          omitted<&Self::resource_field_ref>("resourceFieldRef"))

OV_RECORD(WorkloadKeyRef,                 //
          required<&Self::name>("name"),  //
          required<&Self::key>("key"),    //
          omitted<&Self::optional>("optional"))

OV_RECORD(WorkloadFieldRef,  //
          required<&Self::field_path>("fieldPath"))

OV_RECORD(WorkloadResourceFieldRef,               //
          required<&Self::resource>("resource"),  //
          omitted<&Self::divisor>("divisor"))

OV_RECORD(WorkloadPodMonitor,                    //
          required<&Self::port>("port"),         //
          omitted<&Self::path>("path"),          //
          omitted<&Self::interval>("interval"),  //
          omitted<&Self::scrape_timeout>("scrapeTimeout"))

}  // namespace ov::spec_codec::detail
