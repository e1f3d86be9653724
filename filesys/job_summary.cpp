/*
 * Copies a job's public fields into a record that can be read without the job.
 */
#include "filesys/job_summary.h"

#include "filesys/job_info.h"

// Both sums cover the whole target: startOffset 100, bytesToTransfer 50 and bytesTransferred 20
// give totalSize 150 and done 120.
JOB_SUMMARY::JOB_SUMMARY(const JOBINFO& job)
    : type(job.type),
      result(job.result),
      label(job.label),
      id(job.id),
      totalSize(job.bytesToTransfer + job.startOffset),
      done(job.bytesTransferred + job.startOffset),
      finished(job.finished),
      alreadyComplete(job.alreadyComplete),
      sourceRoot(job.sourceRoot),
      sourceDirectory(job.sourceDirectory),
      sourcePath(job.sourcePath),
      targetDirectory(job.targetDirectory),
      targetPath(job.targetPath),
      digest(job.digest) {}
