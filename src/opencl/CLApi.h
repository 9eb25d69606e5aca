#pragma once

#include <CL/cl.h>

// The OpenCL entry points the OpenCL manager uses, behind one table. The program runs on the
// system's ICD loader (system()); tests put a fake layer under a manager to show it platforms and
// devices no machine has. The operations mirror the C functions of the same names.
class CLApi
{
public:
    virtual ~CLApi();

    // The system's OpenCL (the ICD loader). Never destroyed.
    static CLApi *system();

    virtual cl_int getPlatformIDs(cl_uint count, cl_platform_id *platforms, cl_uint *found) = 0;
    virtual cl_int getPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t size, void *value,
                                   size_t *sizeRet) = 0;
    virtual cl_int getDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint count, cl_device_id *devices,
                                cl_uint *found) = 0;
    virtual cl_int getDeviceInfo(cl_device_id device, cl_device_info name, size_t size, void *value,
                                 size_t *sizeRet) = 0;
    virtual cl_context createContext(const cl_context_properties *properties, cl_uint count,
                                     const cl_device_id *devices, cl_int *status) = 0;
    virtual cl_command_queue createCommandQueue(cl_context context, cl_device_id device,
                                                cl_command_queue_properties properties, cl_int *status) = 0;
    virtual cl_mem createBuffer(cl_context context, cl_mem_flags flags, size_t size, cl_int *status) = 0;
    virtual void *enqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags,
                                   size_t offset, size_t size, cl_uint waitCount, const cl_event *waitList,
                                   cl_event *event, cl_int *status) = 0;
    // The transfers of the pipeline's tiles between host and device memory.
    virtual cl_int enqueueCopyBuffer(cl_command_queue queue, cl_mem source, cl_mem destination, size_t sourceOffset,
                                     size_t destinationOffset, size_t size, cl_uint waitCount,
                                     const cl_event *waitList, cl_event *event) = 0;
    virtual cl_int enqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                                     size_t size, void *destination, cl_uint waitCount, const cl_event *waitList,
                                     cl_event *event) = 0;
    virtual cl_int enqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                                      size_t size, const void *source, cl_uint waitCount, const cl_event *waitList,
                                      cl_event *event) = 0;
    virtual cl_int waitForEvents(cl_uint count, const cl_event *events) = 0;
    virtual cl_program createProgramWithSource(cl_context context, cl_uint count, const char **strings,
                                               const size_t *lengths, cl_int *status) = 0;
    virtual cl_int buildProgram(cl_program program, cl_uint count, const cl_device_id *devices,
                                const char *options) = 0;
    virtual cl_int getProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info name,
                                       size_t size, void *value, size_t *sizeRet) = 0;
    virtual cl_int setEventCallback(cl_event event, cl_int status,
                                    void(CL_CALLBACK *callback)(cl_event, cl_int, void *), void *userData) = 0;
    virtual cl_int flush(cl_command_queue queue) = 0;
    virtual cl_int releaseEvent(cl_event event) = 0;
    virtual cl_int releaseMemObject(cl_mem buffer) = 0;
    virtual cl_int releaseCommandQueue(cl_command_queue queue) = 0;
    virtual cl_int releaseContext(cl_context context) = 0;

    // The kernels of the pipeline's OpenCL steps. Unlike the calls above these have the system's
    // functions as their defaults, so a layer that only fakes devices need not fake them; tests
    // override them to make a launch fail.
    virtual cl_kernel createKernel(cl_program program, const char *name, cl_int *status);
    virtual cl_int setKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void *value);
    virtual cl_int enqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions,
                                        const size_t *offset, const size_t *globalSize, const size_t *localSize,
                                        cl_uint waitCount, const cl_event *waitList, cl_event *event);
    virtual cl_int releaseKernel(cl_kernel kernel);
    virtual cl_int releaseProgram(cl_program program);
};
