/*
 * Forwards the CLApi operations to the OpenCL C functions of the process. The operations that are
 * pure in the base class are implemented by a private class that system() hands out; the kernel
 * calls have the C functions as base-class defaults, which that private class inherits. No state
 * is kept, and status codes and handles pass through unchanged, so error checks and releases are
 * up to the caller.
 */
#include "CLApi.h"

namespace {

// Adds no checks of its own. Where a C function takes more than the table offers, such as
// callbacks or a host pointer, the override fixes that argument to null.
class SystemCLApi final : public CLApi
{
public:
    // A count of 0 with null platforms asks for the number alone, which is how
    // CLManager::startUp() sizes its array before the second call.
    cl_int getPlatformIDs(cl_uint count, cl_platform_id *platforms, cl_uint *found) override
    {
        return clGetPlatformIDs(count, platforms, found);
    }
    cl_int getPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t size, void *value,
                           size_t *sizeRet) override
    {
        return clGetPlatformInfo(platform, name, size, value, sizeRet);
    }
    cl_int getDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint count, cl_device_id *devices,
                        cl_uint *found) override
    {
        return clGetDeviceIDs(platform, type, count, devices, found);
    }
    cl_int getDeviceInfo(cl_device_id device, cl_device_info name, size_t size, void *value, size_t *sizeRet) override
    {
        return clGetDeviceInfo(device, name, size, value, sizeRet);
    }
    // The two nulls are the error callback and its data: no context error reports are delivered to
    // the program.
    cl_context createContext(const cl_context_properties *properties, cl_uint count, const cl_device_id *devices,
                             cl_int *status) override
    {
        return clCreateContext(properties, count, devices, nullptr, nullptr, status);
    }
    cl_command_queue createCommandQueue(cl_context context, cl_device_id device, cl_command_queue_properties properties,
                                        cl_int *status) override
    {
        return clCreateCommandQueue(context, device, properties, status);
    }
    // The null is the host pointer, so flags that need one, CL_MEM_USE_HOST_PTR and
    // CL_MEM_COPY_HOST_PTR, cannot be used through this call; CL_MEM_ALLOC_HOST_PTR can.
    cl_mem createBuffer(cl_context context, cl_mem_flags flags, size_t size, cl_int *status) override
    {
        return clCreateBuffer(context, flags, size, nullptr, status);
    }
    // An event asked for here comes with a reference that the caller must give up with
    // releaseEvent(), as CLBuffer::map() does; the same holds for the other enqueue calls.
    void *enqueueMapBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, cl_map_flags flags, size_t offset,
                           size_t size, cl_uint waitCount, const cl_event *waitList, cl_event *event,
                           cl_int *status) override
    {
        return clEnqueueMapBuffer(queue, buffer, blocking, flags, offset, size, waitCount, waitList, event, status);
    }
    cl_int enqueueCopyBuffer(cl_command_queue queue, cl_mem source, cl_mem destination, size_t sourceOffset,
                             size_t destinationOffset, size_t size, cl_uint waitCount, const cl_event *waitList,
                             cl_event *event) override
    {
        return clEnqueueCopyBuffer(queue, source, destination, sourceOffset, destinationOffset, size, waitCount,
                                   waitList, event);
    }
    cl_int enqueueReadBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                             void *destination, cl_uint waitCount, const cl_event *waitList, cl_event *event) override
    {
        return clEnqueueReadBuffer(queue, buffer, blocking, offset, size, destination, waitCount, waitList, event);
    }
    cl_int enqueueWriteBuffer(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t size,
                              const void *source, cl_uint waitCount, const cl_event *waitList,
                              cl_event *event) override
    {
        return clEnqueueWriteBuffer(queue, buffer, blocking, offset, size, source, waitCount, waitList, event);
    }
    cl_int waitForEvents(cl_uint count, const cl_event *events) override { return clWaitForEvents(count, events); }
    cl_program createProgramWithSource(cl_context context, cl_uint count, const char **strings, const size_t *lengths,
                                       cl_int *status) override
    {
        return clCreateProgramWithSource(context, count, strings, lengths, status);
    }
    // With no completion callback passed, clBuildProgram returns after the build has finished, so
    // the build log can be read straight away.
    cl_int buildProgram(cl_program program, cl_uint count, const cl_device_id *devices, const char *options) override
    {
        return clBuildProgram(program, count, devices, options, nullptr, nullptr);
    }
    cl_int getProgramBuildInfo(cl_program program, cl_device_id device, cl_program_build_info name, size_t size,
                               void *value, size_t *sizeRet) override
    {
        return clGetProgramBuildInfo(program, device, name, size, value, sizeRet);
    }
    // The callback may run on a thread of the runtime, possibly before this call returns, so
    // whatever userData points to must be ready beforehand.
    cl_int setEventCallback(cl_event event, cl_int status, void(CL_CALLBACK *callback)(cl_event, cl_int, void *),
                            void *userData) override
    {
        return clSetEventCallback(event, status, callback, userData);
    }
    cl_int flush(cl_command_queue queue) override { return clFlush(queue); }
    cl_int releaseEvent(cl_event event) override { return clReleaseEvent(event); }
    cl_int releaseMemObject(cl_mem buffer) override { return clReleaseMemObject(buffer); }
    cl_int releaseCommandQueue(cl_command_queue queue) override { return clReleaseCommandQueue(queue); }
    cl_int releaseContext(cl_context context) override { return clReleaseContext(context); }
};

} // namespace

CLApi::~CLApi() = default;

// A fake layer that leaves this default in place passes its handles to the real OpenCL, so program
// must then be a real one.
cl_kernel CLApi::createKernel(cl_program program, const char *name, cl_int *status)
{
    return clCreateKernel(program, name, status);
}

cl_int CLApi::setKernelArg(cl_kernel kernel, cl_uint index, size_t size, const void *value)
{
    return clSetKernelArg(kernel, index, size, value);
}

cl_int CLApi::enqueueNDRangeKernel(cl_command_queue queue, cl_kernel kernel, cl_uint dimensions, const size_t *offset,
                                   const size_t *globalSize, const size_t *localSize, cl_uint waitCount,
                                   const cl_event *waitList, cl_event *event)
{
    return clEnqueueNDRangeKernel(queue, kernel, dimensions, offset, globalSize, localSize, waitCount, waitList,
                                  event);
}

cl_int CLApi::releaseKernel(cl_kernel kernel)
{
    return clReleaseKernel(kernel);
}

cl_int CLApi::releaseProgram(cl_program program)
{
    return clReleaseProgram(program);
}

CLApi *CLApi::system()
{
    // Initialised once even when several threads call first. It is not deleted, so objects
    // destroyed late in the process can still release their handles through it.
    static CLApi *const s_system = new SystemCLApi;
    return s_system;
}
