/*
 * Estimates a planar homography in two stages: a linear solve on optionally conditioned points
 * gives a start, which Ceres then refines on the original points. The nine entries of the caller's
 * H are the solver's parameter block, so the refinement works in place. The termination callback
 * reads that same matrix after successful steps, which is why the solver must write its state back
 * at every iteration.
 */
#include <ceres/ceres.h>
#include <glog/logging.h>

#include <Eigen/LU>

#include <cmath>

#include "libs/tracking/geometry/Conditioning.h"
#include "libs/tracking/geometry/Homography.h"

namespace tracking {
namespace {

// The functor runs with plain doubles as well as with Jets, so both overloads are needed.
bool isFinite(double v) {
    return std::isfinite(v);
}
template <int N>
bool isFinite(const ceres::Jet<double, N>& v) {
    // The derivatives must be finite too, as they fill the Jacobian.
    return std::isfinite(v.a) && v.v.allFinite();
}

// The forward and backward transfer errors of one correspondence, for H held column by column.
struct HomographySymmetricGeometricCostFunctor {
    // Both points are stored by value, so the functor does not depend on the matrices they came
    // from.
    HomographySymmetricGeometricCostFunctor(const Eigen::Vector2d& x, const Eigen::Vector2d& y) : x(x), y(y) {}

    template <typename T>
    bool operator()(const T* h, T* residuals) const {
        // Matches Eigen's default column-major storage, so H->data() can be passed directly: H(0,
        // 2) is h[6].
        const auto H = [h](int r, int c) -> const T& { return h[c * 3 + r]; };
        const T p0 = H(0, 0) * x(0) + H(0, 1) * x(1) + H(0, 2);
        const T p1 = H(1, 0) * x(0) + H(1, 1) * x(1) + H(1, 2);
        const T p2 = H(2, 0) * x(0) + H(2, 1) * x(1) + H(2, 2);
        residuals[0] = p0 / p2 - y(0);
        residuals[1] = p1 / p2 - y(1);
        // The inverse, as the adjugate over the determinant.
        T inverse[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Cyclic indices give each cofactor its sign without a separate factor, and taking
                // the rows from c and the columns from r transposes the result.
                const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inverse[r][c] = H(r1, c1) * H(r2, c2) - H(r1, c2) * H(r2, c1);
            }
        }
        const T determinant = H(0, 0) * inverse[0][0] + H(0, 1) * inverse[1][0] + H(0, 2) * inverse[2][0];
        T q[3];
        // The determinant would cancel in the quotients below, but dividing by it turns an exactly
        // singular H into NaN residuals, and so into a failed evaluation.
        for (int r = 0; r < 3; ++r) q[r] = (inverse[r][0] * y(0) + inverse[r][1] * y(1) + inverse[r][2]) / determinant;
        residuals[2] = q[0] / q[2] - x(0);
        residuals[3] = q[1] / q[2] - x(1);
        // A failed evaluation, rather than values that are not finite, keeps the solver quiet.
        for (int k = 0; k < 4; ++k) {
            if (!isFinite(residuals[k])) return false;
        }
        return true;
    }

    Eigen::Vector2d x, y;
};

// Ends the refinement once the average symmetric transfer error is small enough.
class TerminationCheckingCallback : public ceres::IterationCallback {
public:
    TerminationCheckingCallback(const EstimateHomographyOptions& options, const Eigen::MatrixXd& x1,
                                const Eigen::MatrixXd& x2, const Eigen::Matrix3d& H)
        : options_(options), x1_(x1), x2_(x2), H_(H) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
        // A rejected step leaves H as it was, so there is nothing new to measure.
        if (!summary.step_is_successful) return ceres::SOLVER_CONTINUE;
        double sum = 0;
        for (Eigen::Index i = 0; i < x1_.cols(); ++i) {
            sum += SymmetricGeometricDistance(H_, x1_.col(i), x2_.col(i));
        }
        // The average is over correspondences, each adding its forward and backward squared
        // distances: a sum of 4e-16 over 8 points is 5e-17, which stops at the default threshold.
        return sum / double(x1_.cols()) <= options_.averageErrorThreshold ? ceres::SOLVER_TERMINATE_SUCCESSFULLY
                                                                          : ceres::SOLVER_CONTINUE;
    }

private:
    // These are references: the options, points and H must outlive the solve, and H_ shows the
    // solver's current state rather than a copy of the start.
    const EstimateHomographyOptions& options_;
    const Eigen::MatrixXd& x1_;
    const Eigen::MatrixXd& x2_;
    const Eigen::Matrix3d& H_;
};

}  // namespace

bool EstimateHomography2DFromCorrespondences(const Eigen::MatrixXd& x1, const Eigen::MatrixXd& x2,
                                             const EstimateHomographyOptions& options, Eigen::Matrix3d* H) {
    // Without conditioning the transforms stay identities and the points are used as given.
    Eigen::Matrix3d T1 = Eigen::Matrix3d::Identity(), T2 = Eigen::Matrix3d::Identity();
    Eigen::MatrixXd conditioned1 = x1, conditioned2 = x2;
    if (options.conditionPoints) {
        NormalizeIsotropicPoints(x1, &conditioned1, &T1);
        NormalizeIsotropicPoints(x2, &conditioned2, &T2);
    }
    // The result is ignored on purpose of having a start: these points have 2 rows, so H is
    // written even when the precision test fails.
    Homography2DFromCorrespondencesLinear(conditioned1, conditioned2, H, 1e-12);
    // Must come before the residual blocks, which compare H with the unconditioned points.
    if (options.conditionPoints) UnnormalizerI::Unnormalize(T1, T2, H);

    ceres::Problem problem;
    for (Eigen::Index i = 0; i < x1.cols(); ++i) {
        // The cost function takes ownership of the functor and the problem that of the cost
        // function, so the raw pointer stays valid for the check below and is freed on every
        // return.
        auto* functor = new HomographySymmetricGeometricCostFunctor(x1.col(i), x2.col(i));
        problem.AddResidualBlock(
            new ceres::AutoDiffCostFunction<HomographySymmetricGeometricCostFunctor, 4, 9>(functor), nullptr,
            H->data());
        // The solver reports a start it cannot evaluate on standard error; refuse such a start here.
        double residuals[4];
        // On this return H keeps the linear estimate.
        if (!(*functor)(H->data(), residuals)) return false;
    }
    TerminationCheckingCallback callback(options, x1, x2, *H);
    ceres::Solver::Options solverOptions;
    solverOptions.linear_solver_type = ceres::DENSE_QR;
    // A negative limit counts as 0.
    solverOptions.max_num_iterations = std::max(options.iterationLimit, 0);
    // By default Ceres writes the parameters back only at the end, and the callback would keep
    // measuring the starting H.
    solverOptions.update_state_every_iteration = true;
    solverOptions.callbacks.push_back(&callback);
    solverOptions.num_threads = 1;
    solverOptions.logging_type = ceres::SILENT;
    solverOptions.minimizer_progress_to_stdout = false;
    ceres::Solver::Summary summary;
    ceres::Solve(solverOptions, &problem, &summary);
    VLOG(1) << "Summary:\n" << summary.FullReport();
    // Reaching the iteration limit still counts as usable, as does a stop requested by the
    // callback.
    return summary.IsSolutionUsable();
}

}  // namespace tracking
